// Resource and control ids of the user interface, named once and shared by
// the .rc templates and the C++ code (the portable presenters include it too,
// so it holds nothing but plain #defines). The numbers are part of the
// program's outside face: the Wine scenarios and the resource check address
// dialogs and controls by them.
#pragma once

// Icon, menu and dialog templates.
#define IDI_APP 128
#define IDR_MAIN_MENU 129
#define IDD_ABOUT 100
#define IDD_UPDATE 102
#define IDD_AGREEMENT 131
#define IDD_NOTICE_WARNING_EN 132
#define IDD_NOTICE_CANCEL_EN 133
#define IDD_NOTICE_CANCEL_JA 134
#define IDD_NOTICE_WARNING_JA 135
#define IDD_NOTICE_END_EN 136
#define IDD_NOTICE_END_JA 137
#define IDD_NOTICE_START_EN 138
#define IDD_NOTICE_START_JA 139
#define IDD_NOTICE_REBOOT_EN 140
#define IDD_NOTICE_REBOOT_JA 141

// Menu commands of the main window.
#define IDM_SCAN 32771
#define IDM_ABOUT 32772

// Main update window (IDD_UPDATE).
#define IDT_DRIVE_LABEL 104
#define IDT_STATUS 115
#define IDC_DRIVE_LIST 1000
#define IDE_CURRENT_VERSION 1004
#define IDE_UPDATE_VERSION 1005
#define IDB_START_UPDATE 1006
#define IDB_CLOSE_WINDOW 1007
#define IDP_PROGRESS 1012

// Agreement (IDD_AGREEMENT); its buttons are IDOK and IDCANCEL.
#define IDE_TERMS 1004

// About box (IDD_ABOUT).
#define IDT_ABOUT_NAME 1002
#define IDT_ABOUT_VERSION 1003
#define IDE_ABOUT_FIRM_VERSION 1004
#define IDE_ABOUT_MODEL 1005
#define IDT_ABOUT_FIRM_LABEL 1008
#define IDI_ABOUT_ICON 1009

// Notice text controls: the names of the kinds are those of their English
// text controls.
#define IDT_NOTICE_WARNING 102
#define IDT_NOTICE_REBOOT 105
#define IDT_NOTICE_REBOOT_JA 106
#define IDT_NOTICE_WARNING_JA 108
#define IDT_NOTICE_CANCEL 109
#define IDT_NOTICE_CANCEL_JA 110
#define IDT_NOTICE_END 111
#define IDT_NOTICE_END_JA 112
#define IDT_NOTICE_START 113
#define IDT_NOTICE_START_JA 114
// The CANCEL button of the reboot notices.
#define IDB_NOTICE_CANCEL 1006

// The dialog manager's own ids, for code that does not see <windows.h>.
#ifndef IDOK
#define IDOK 1
#endif
#ifndef IDCANCEL
#define IDCANCEL 2
#endif

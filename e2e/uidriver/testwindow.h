// Control ids of the harness's own test dialog, shared by its template and
// its code.
#pragma once

#define IDD_TESTWINDOW 100
#define IDT_TEST_STATUS 1001
#define IDC_TEST_LIST 1002
#define IDB_TEST_MESSAGE 1003
#define IDB_TEST_DISABLED 1004
#define IDB_TEST_RESTART 1005
#define IDT_TEST_VERSION 1006

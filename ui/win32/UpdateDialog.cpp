// The main update window's dialog procedure side: binding, icons, painting,
// the busy cursor and the Win32 calls behind UpdateView.
#include "ui/win32/UpdateDialog.h"

#include <commctrl.h>

#include "ui/presenter/UiTexts.h"
#include "ui/res/resource.h"
#include "ui/win32/AboutDialog.h"
#include "ui/win32/NoticeDialog.h"

namespace fwu::ui {

UpdateDialog::UpdateDialog(HINSTANCE instance, DriveBus& bus, const FirmwarePackage& package,
                           ThreadApi& threads, Sleeper& workerSleeper, int codePage,
                           int settingsChanged)
    : ModalDialog(instance, IDD_UPDATE),
      presenter_(*this, bus, package, threads, workerSleeper, codePage, settingsChanged) {
  largeIcon_ = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), 0));
  smallIcon_ = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(IDI_APP), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXSMICON),
                                             GetSystemMetrics(SM_CYSMICON), 0));
}

UpdateDialog::~UpdateDialog() {
  if (largeIcon_ != nullptr) DestroyIcon(largeIcon_);
  if (smallIcon_ != nullptr) DestroyIcon(smallIcon_);
}

BOOL UpdateDialog::OnInit() {
  SendMessageA(Window(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(largeIcon_));
  SendMessageA(Window(), WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon_));
  presenter_.OnInit();
  return TRUE;
}

bool UpdateDialog::OnCommand(int id, int notification) {
  switch (id) {
    case IDC_DRIVE_LIST:
      if (notification == CBN_SELCHANGE) presenter_.OnSelectionChanged();
      return true;
    case IDB_START_UPDATE:
      if (notification == BN_CLICKED) presenter_.OnStartUpdate();
      return true;
    case IDB_CLOSE_WINDOW:
      if (notification == BN_CLICKED) presenter_.OnCloseWindowButton();
      return true;
    case IDM_ABOUT:
      presenter_.OnAboutCommand();
      return true;
    case IDM_SCAN:
      presenter_.OnScanCommand();
      return true;
    default:
      return false;
  }
}

bool UpdateDialog::OnTimer(UINT_PTR id) { return presenter_.OnTimer(static_cast<int>(id)); }

bool UpdateDialog::OnPaint() {
  presenter_.OnPaint();
  if (!IsIconic(Window())) return false;
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(Window(), &paint);
  RECT client;
  GetClientRect(Window(), &client);
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, largeIcon_);
  EndPaint(Window(), &paint);
  return true;
}

bool UpdateDialog::OnClose() {
  presenter_.OnCloseRequest();
  return false;  // on to the dialog manager, whose cancel request is ignored
}

bool UpdateDialog::OnSetCursor() {
  if (!busy_ && !presenter_.Updating()) return false;
  SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  return true;
}

void UpdateDialog::SetTitle(const char* text) { ModalDialog::SetTitle(text); }

void UpdateDialog::SetControlText(int controlId, const char* text) {
  ModalDialog::SetControlText(controlId, text);
}

void UpdateDialog::EnableControl(int controlId, bool enabled) {
  EnableWindow(GetDlgItem(Window(), controlId), enabled ? TRUE : FALSE);
}

void UpdateDialog::SetMenuItemText(int commandId, const char* text) {
  HMENU menu = GetMenu(Window());
  if (menu == nullptr) return;
  // Keep the item's type (it stands flush right) and change its text only.
  MENUITEMINFOA item = {};
  item.cbSize = sizeof item;
  item.fMask = MIIM_TYPE;
  if (!GetMenuItemInfoA(menu, static_cast<UINT>(commandId), FALSE, &item)) return;
  item.fMask = MIIM_TYPE;
  item.fType = (item.fType & ~MFT_STRING) | MFT_STRING;
  item.dwTypeData = const_cast<char*>(text);
  SetMenuItemInfoA(menu, static_cast<UINT>(commandId), FALSE, &item);
  DrawMenuBar(Window());
}

void UpdateDialog::SetProgressRange(int low, int high) {
  SendDlgItemMessageA(Window(), IDP_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(low, high));
}

void UpdateDialog::SetProgress(int position) {
  SendDlgItemMessageA(Window(), IDP_PROGRESS, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}

void UpdateDialog::ClearList() { SendDlgItemMessageA(Window(), IDC_DRIVE_LIST, CB_RESETCONTENT, 0, 0); }

void UpdateDialog::AddListItem(const char* text) {
  SendDlgItemMessageA(Window(), IDC_DRIVE_LIST, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

int UpdateDialog::ListSelection() {
  const LRESULT selection = SendDlgItemMessageA(Window(), IDC_DRIVE_LIST, CB_GETCURSEL, 0, 0);
  return selection == CB_ERR ? -1 : static_cast<int>(selection);
}

void UpdateDialog::SelectListItem(int index) {
  SendDlgItemMessageA(Window(), IDC_DRIVE_LIST, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void UpdateDialog::Repaint() {
  // Paints now whatever has changed: a control whose text or position was
  // set, or a part of the window uncovered meanwhile, has marked itself for
  // painting. Marking the whole window would draw the same pixels again for
  // every control at each progress tick.
  RedrawWindow(Window(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

bool UpdateDialog::StartTimer(int timerId, std::uint32_t milliseconds) {
  return SetTimer(Window(), static_cast<UINT_PTR>(timerId), milliseconds, nullptr) != 0;
}

void UpdateDialog::StopTimer(int timerId) { KillTimer(Window(), static_cast<UINT_PTR>(timerId)); }

void UpdateDialog::ShowMessage(const char* text) {
  MessageBoxA(Window(), text, kProductCaption, MB_OK);
}

int UpdateDialog::ShowNotice(NoticeKind kind, bool japanese) {
  NoticeDialog notice(Instance(), FindNotice(kind, japanese));
  // The window's notices have OK alone, so they return 1; one that could not
  // be shown returns the same, as if it had been acknowledged.
  return notice.Run(Window()) == kDialogDeclined ? kDialogDeclined : kDialogAccepted;
}

void UpdateDialog::ShowAbout() {
  AboutDialog about(Instance());
  (void)about.Run(Window());  // the about box has nothing to report
}

void UpdateDialog::Beep() { MessageBeep(MB_OK); }

void UpdateDialog::SetBusyCursor(bool busy) {
  busy_ = busy;
  SetCursor(LoadCursorA(nullptr, busy || presenter_.Updating() ? IDC_WAIT : IDC_ARROW));
}

void UpdateDialog::EndDialog(int result) {
  // The presenter allows closing just before it ends the window: from then on
  // the shutdown guard of the base dialog lets log-off and shut-down through.
  closingAllowed = presenter_.ClosingAllowed();
  End(result);
}

}  // namespace fwu::ui

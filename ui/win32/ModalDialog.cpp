// The dialog procedure shared by every dialog: binding of the object, the
// shutdown guard and the dispatch to the handlers.
#include "ui/win32/ModalDialog.h"

#include <vector>

#include "ui/presenter/ShutdownGuard.h"

namespace fwu::ui {

INT_PTR ModalDialog::Run(HWND parent) {
  return DialogBoxParamA(instance_, MAKEINTRESOURCEA(templateId_), parent, &Procedure,
                         reinterpret_cast<LPARAM>(this));
}

void ModalDialog::End(INT_PTR result) {
  // Fails only for a window that is already gone; nothing is left to end then.
  (void)EndDialog(window_, result);
}

std::string ModalDialog::ControlText(int controlId) const {
  HWND control = GetDlgItem(window_, controlId);
  if (control == nullptr) return std::string();
  const int length = GetWindowTextLengthA(control);
  if (length <= 0) return std::string();
  std::vector<char> text(static_cast<size_t>(length) + 1, '\0');
  const int copied = GetWindowTextA(control, text.data(), length + 1);
  return std::string(text.data(), copied > 0 ? static_cast<size_t>(copied) : 0);
}

void ModalDialog::SetControlText(int controlId, const char* text) {
  if (ControlText(controlId) == text) return;
  (void)SetDlgItemTextA(window_, controlId, text);  // a missing control has no text to show
}

void ModalDialog::SetTitle(const char* text) {
  char current[256] = {};
  GetWindowTextA(window_, current, sizeof current);
  if (std::string(current) == text) return;
  (void)SetWindowTextA(window_, text);  // the title is cosmetic; nothing to do on failure
}

INT_PTR CALLBACK ModalDialog::Procedure(HWND window, UINT message, WPARAM wParam,
                                        LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<ModalDialog*>(lParam);
    SetWindowLongPtrA(window, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    self->window_ = window;
    const BOOL focus = self->OnInit();
    self->Centre();
    return focus;
  }
  // Messages before WM_INITDIALOG (WM_SETFONT and the like) find no object.
  auto* self = reinterpret_cast<ModalDialog*>(GetWindowLongPtrA(window, DWLP_USER));
  if (self == nullptr) return FALSE;
  return self->Dispatch(message, wParam);
}

// Templates without DS_CENTER would open in the corner of the screen: they
// are centred over their owner, or over the work area when they have none.
void ModalDialog::Centre() {
  if (GetWindowLongA(window_, GWL_STYLE) & DS_CENTER) return;
  RECT area;
  HWND owner = GetWindow(window_, GW_OWNER);
  if (owner != nullptr && IsWindowVisible(owner) && !IsIconic(owner)) {
    GetWindowRect(owner, &area);
  } else if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)) {
    return;
  }
  RECT own;
  GetWindowRect(window_, &own);
  const int width = own.right - own.left;
  const int height = own.bottom - own.top;
  const int x = area.left + (area.right - area.left - width) / 2;
  const int y = area.top + (area.bottom - area.top - height) / 2;
  SetWindowPos(window_, nullptr, x > 0 ? x : 0, y > 0 ? y : 0, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

INT_PTR ModalDialog::Answer(LONG_PTR result) {
  SetWindowLongPtrA(window_, DWLP_MSGRESULT, result);
  return TRUE;
}

INT_PTR ModalDialog::Dispatch(UINT message, WPARAM wParam) {
  const GuardDecision guard =
      DecideShutdownMessage(message, static_cast<std::uintptr_t>(wParam), closingAllowed);
  if (guard.answered) return Answer(guard.result);
  switch (message) {
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) {
        OnCancelRequest();
        return TRUE;
      }
      return OnCommand(LOWORD(wParam), HIWORD(wParam)) ? TRUE : FALSE;
    case WM_TIMER:
      return OnTimer(wParam) ? TRUE : FALSE;
    case WM_PAINT:
      return OnPaint() ? TRUE : FALSE;
    case WM_CLOSE:
      return OnClose() ? TRUE : FALSE;
    case WM_SETCURSOR:
      return OnSetCursor() ? Answer(TRUE) : FALSE;
    default:
      return FALSE;
  }
}

}  // namespace fwu::ui

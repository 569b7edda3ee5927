// ModalDialog: the small base of every dialog of the program. It runs a
// dialog template modally with DialogBoxParamA, keeps `this` in the window
// from WM_INITDIALOG on and hands the messages to virtual handlers. Two rules
// that every dialog shares are written here once: the shutdown guard, which
// refuses log-off, shut-down and suspend while closingAllowed is false, and
// the dialog manager's cancel request (Escape, a close request), which is
// ignored unless a dialog overrides OnCancelRequest.
#pragma once

#include <windows.h>

#include <string>

namespace fwu::ui {

class ModalDialog {
 public:
  ModalDialog(HINSTANCE instance, int templateId) : instance_(instance), templateId_(templateId) {}
  virtual ~ModalDialog() = default;
  ModalDialog(const ModalDialog&) = delete;
  ModalDialog& operator=(const ModalDialog&) = delete;

  // The result given to End, or -1 when the dialog could not be created.
  INT_PTR Run(HWND parent);

  bool closingAllowed = false;

 protected:
  HWND Window() const { return window_; }
  HINSTANCE Instance() const { return instance_; }
  void End(INT_PTR result);

  std::string ControlText(int controlId) const;
  // Sets the text only when it differs, so that repeated calls do not flicker.
  void SetControlText(int controlId, const char* text);
  void SetTitle(const char* text);

  // Return values as the dialog procedure's: TRUE to let the dialog manager
  // set the focus.
  virtual BOOL OnInit() { return TRUE; }
  // A command other than IDCANCEL; true when handled.
  virtual bool OnCommand(int id, int notification) {
    (void)id;
    (void)notification;
    return false;
  }
  // Escape, the close box and every other IDCANCEL command.
  virtual void OnCancelRequest() {}
  virtual bool OnTimer(UINT_PTR id) {
    (void)id;
    return false;
  }
  // Before the default painting; true when the handler painted itself.
  virtual bool OnPaint() { return false; }
  // WM_CLOSE; false passes it on (the dialog manager turns it into IDCANCEL).
  virtual bool OnClose() { return false; }
  // WM_SETCURSOR; true when the handler set the cursor.
  virtual bool OnSetCursor() { return false; }

 private:
  static INT_PTR CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR Dispatch(UINT message, WPARAM wParam);
  INT_PTR Answer(LONG_PTR result);
  void Centre();

  HINSTANCE instance_;
  int templateId_;
  HWND window_ = nullptr;
};

}  // namespace fwu::ui

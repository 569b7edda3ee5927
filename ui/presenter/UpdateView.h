// What the main update window's presenter asks of its view. The Win32 view is
// the dialog procedure of template IDD_UPDATE; host tests use a recording
// view. Controls are addressed by their ids from ui/res/resource.h.
#pragma once

#include <cstdint>

#include "app/Dialogs.h"

namespace fwu::ui {

class UpdateView {
 public:
  virtual ~UpdateView() = default;

  virtual void SetTitle(const char* text) = 0;
  virtual void SetControlText(int controlId, const char* text) = 0;
  virtual void EnableControl(int controlId, bool enabled) = 0;
  virtual void SetMenuItemText(int commandId, const char* text) = 0;

  virtual void SetProgressRange(int low, int high) = 0;
  virtual void SetProgress(int position) = 0;

  // The drive list (a drop-down list). ListSelection is -1 without a selection.
  virtual void ClearList() = 0;
  virtual void AddListItem(const char* text) = 0;
  virtual int ListSelection() = 0;
  // An index outside the list leaves the list without a selection.
  virtual void SelectListItem(int index) = 0;

  // Repaints the window and its controls at once, not at the next idle moment.
  virtual void Repaint() = 0;

  // A window timer; false when it cannot be set.
  virtual bool StartTimer(int timerId, std::uint32_t milliseconds) = 0;
  virtual void StopTimer(int timerId) = 0;

  // A message box with the caption "Firmware Update Utility" and an OK button.
  virtual void ShowMessage(const char* text) = 0;
  // A notice of the kind in the language, modal over the window; its result.
  virtual int ShowNotice(NoticeKind kind, bool japanese) = 0;
  virtual void ShowAbout() = 0;

  virtual void Beep() = 0;
  // The busy cursor over the window, on or off (not counted).
  virtual void SetBusyCursor(bool busy) = 0;
  // Ends the modal loop with the value.
  virtual void EndDialog(int result) = 0;
};

}  // namespace fwu::ui

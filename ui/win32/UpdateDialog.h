// UpdateDialog: the Win32 view of the main update window (template
// IDD_UPDATE). It owns the UpdatePresenter, forwards the window's events to
// it and carries out what the presenter asks of the window.
#pragma once

#include "drive/DriveBus.h"
#include "platform/Sleeper.h"
#include "platform/ThreadApi.h"
#include "ui/presenter/UpdatePresenter.h"
#include "ui/presenter/UpdateView.h"
#include "ui/win32/ModalDialog.h"
#include "update/FirmwarePackage.h"

namespace fwu::ui {

class UpdateDialog : public ModalDialog, private UpdateView {
 public:
  // codePage: the ANSI code page in effect now; the window keeps its language.
  UpdateDialog(HINSTANCE instance, DriveBus& bus, const FirmwarePackage& package,
               ThreadApi& threads, Sleeper& workerSleeper, int codePage, int settingsChanged);
  ~UpdateDialog() override;

  fwu::UpdateResult UpdateResult() const { return presenter_.UpdateResult(); }

 protected:
  BOOL OnInit() override;
  bool OnCommand(int id, int notification) override;
  bool OnTimer(UINT_PTR id) override;
  bool OnPaint() override;
  bool OnClose() override;
  bool OnSetCursor() override;

 private:
  // UpdateView.
  void SetTitle(const char* text) override;
  void SetControlText(int controlId, const char* text) override;
  void EnableControl(int controlId, bool enabled) override;
  void SetMenuItemText(int commandId, const char* text) override;
  void SetProgressRange(int low, int high) override;
  void SetProgress(int position) override;
  void ClearList() override;
  void AddListItem(const char* text) override;
  int ListSelection() override;
  void SelectListItem(int index) override;
  void Repaint() override;
  bool StartTimer(int timerId, std::uint32_t milliseconds) override;
  void StopTimer(int timerId) override;
  void ShowMessage(const char* text) override;
  int ShowNotice(NoticeKind kind, bool japanese) override;
  void ShowAbout() override;
  void Beep() override;
  void SetBusyCursor(bool busy) override;
  void EndDialog(int result) override;

  UpdatePresenter presenter_;
  HICON largeIcon_ = nullptr;
  HICON smallIcon_ = nullptr;
  bool busy_ = false;
};

}  // namespace fwu::ui

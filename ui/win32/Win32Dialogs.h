// Win32Dialogs: what the start-up roads show, as the real modal dialogs. The
// composition root constructs it with the seams and the code page read at
// start; the main window gets the carried package, the thread seam and the
// system seam's real sleeps for its worker.
#pragma once

#include <windows.h>

#include "app/Dialogs.h"
#include "platform/SystemApi.h"
#include "platform/ThreadApi.h"

namespace fwu::ui {

class Win32Dialogs : public Dialogs {
 public:
  // instance: the module holding the resources (null: the program itself).
  Win32Dialogs(SystemApi& system, ThreadApi& threads, int codePage,
               HINSTANCE instance = nullptr);

  int RunAgreement(const char* modelName) override;
  int ShowNotice(NoticeKind kind, bool japanese, const char* text) override;
  UpdateResult RunUpdateWindow(DriveBus& bus, int settingsChanged) override;

 private:
  SystemApi& system_;
  ThreadApi& threads_;
  int codePage_;
  HINSTANCE instance_;
};

}  // namespace fwu::ui

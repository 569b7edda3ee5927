// The dialogs of the start-up roads, each constructed for its one run.
#include "ui/win32/Win32Dialogs.h"

#include "ui/presenter/Notices.h"
#include "ui/win32/AgreementDialog.h"
#include "ui/win32/NoticeDialog.h"
#include "ui/win32/UpdateDialog.h"
#include "update/FirmwarePackage.h"

namespace fwu::ui {

Win32Dialogs::Win32Dialogs(SystemApi& system, ThreadApi& threads, int codePage,
                           HINSTANCE instance)
    : system_(system),
      threads_(threads),
      codePage_(codePage),
      instance_(instance != nullptr ? instance : GetModuleHandleA(nullptr)) {}

int Win32Dialogs::RunAgreement(const char* modelName) {
  AgreementDialog agreement(instance_, codePage_);
  agreement.modelName = modelName != nullptr ? modelName : "";
  return AnswerOfModalRun(static_cast<long>(agreement.Run(nullptr)));
}

int Win32Dialogs::ShowNotice(NoticeKind kind, bool japanese, const char* text) {
  const NoticeVariant& variant = FindNotice(kind, japanese);
  NoticeDialog notice(instance_, variant);
  if (kind == NoticeKind::Reboot) notice.SetText(text);
  return AnswerOfModalRun(static_cast<long>(notice.Run(nullptr)));
}

UpdateResult Win32Dialogs::RunUpdateWindow(DriveBus& bus, int settingsChanged) {
  UpdateDialog window(instance_, bus, CarriedPackage(), threads_, system_, codePage_,
                      settingsChanged);
  // What counts is the result the window left, not the modal loop's value.
  if (window.Run(nullptr) == -1) return ResultOfUnshownWindow(settingsChanged);
  return window.UpdateResult();
}

}  // namespace fwu::ui

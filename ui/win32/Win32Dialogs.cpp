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
  // Anything but a decline counts as accepted, as the roads read it; a
  // dialog that cannot be created (-1) therefore must not pass as one.
  const INT_PTR result = agreement.Run(nullptr);
  return result == kDialogAccepted ? kDialogAccepted : kDialogDeclined;
}

int Win32Dialogs::ShowNotice(NoticeKind kind, bool japanese, const char* text) {
  const NoticeVariant& variant = FindNotice(kind, japanese);
  NoticeDialog notice(instance_, variant);
  if (kind == NoticeKind::Reboot) notice.SetText(text);
  const INT_PTR result = notice.Run(nullptr);
  // A reboot notice that could not be shown must not read as "go on".
  if (result != kDialogAccepted && result != kDialogDeclined) return kDialogDeclined;
  return static_cast<int>(result);
}

UpdateResult Win32Dialogs::RunUpdateWindow(DriveBus& bus, int settingsChanged) {
  UpdateDialog window(instance_, bus, CarriedPackage(), threads_, system_, codePage_,
                      settingsChanged);
  // What counts is the result the window left, not the modal loop's value;
  // a window that could not be created leaves what closing it at once would.
  if (window.Run(nullptr) == -1) {
    return settingsChanged != 0 ? UpdateResult::RestoreAndRestart : UpdateResult::Leave;
  }
  return window.UpdateResult();
}

}  // namespace fwu::ui

// The application object's start-up (system checks, single instance, restart
// marker, screen saver), its exit step and the restart request.
#include "app/UpdateApp.h"

#include "app/AppTexts.h"
#include "app/CycleRules.h"
#include "app/CycleStore.h"
#include "app/ProgramPath.h"
#include "platform/CodePage.h"
#include "product/Product.h"

namespace fwu {

namespace {

// The module's file name without directory and extension.
std::string ProgramName(SystemApi& system) {
  char modulePath[kPathBufferSize] = {};
  const std::uint32_t length = system.GetModuleFileName(modulePath, sizeof(modulePath));
  std::string name;
  // A result of the buffer size means the path was cut (and may lack its
  // terminator): a cut path would give a wrong name.
  if (length > 0 && length < sizeof(modulePath)) {
    name = ProgramNameFromModulePath(modulePath, system.AnsiCodePage());
  }
  return name.empty() ? std::string(kFallbackProgramName) : name;
}

}  // namespace

UpdateApp::UpdateApp(SystemApi& system, RegistryApi& registry, Dialogs& dialogs, DriveBus& bus,
                     const FirmwarePackage& package)
    : system_(system),
      registry_(registry),
      dialogs_(dialogs),
      bus_(bus),
      package_(package),
      appName_(ProgramName(system)),
      profile_(registry, appName_),
      resumePlace_(ResumePlaceFor(OsVersion{}, appName_)) {}

bool UpdateApp::Japanese() const { return IsJapanese(codePage_); }

void UpdateApp::ShowMessage(const char* text) {
  // The result is IDOK, the only button.
  (void)system_.MessageBox(text, kProductCaption, mb::kOk);
}

bool UpdateApp::RunStartup() {
  system_.EnableDialogControls();
  // The dialogs of the roads belong to the Dialogs implementation, which
  // exists before the start-up and outlives it.
  codePage_ = system_.AnsiCodePage();

  OsVersion version;
  if (!system_.GetVersion(&version)) {
    ShowMessage(AppMessageText(AppMessage::NoVersionInfo, Japanese()));
    return false;
  }
  if (version.platformId == kPlatformWindows) {
    isNt_ = false;
  } else if (version.platformId == kPlatformNt) {
    isNt_ = true;
  } else {
    ShowMessage(AppMessageText(AppMessage::UnknownPlatform, Japanese()));
    return false;
  }
  resumePlace_ = ResumePlaceFor(version, appName_);

  // NT 4 has no power management to ask.
  const bool nt5OrLater = isNt_ && version.majorVersion >= 5;
  if (!isNt_ || nt5OrLater) {
    PowerStatus power;
    if (!system_.GetPowerStatus(&power)) {
      ShowMessage(AppMessageText(AppMessage::NoPowerStatus, Japanese()));
      return false;
    }
    // 255 (unknown) is refused too: a flash must not run on a battery.
    if (power.acLineStatus != 1) {
      ShowMessage(AppMessageText(AppMessage::NoAcPower, Japanese()));
      return false;
    }
  }

  std::uint32_t lastError = 0;
  instanceMutex_ = system_.CreateMutex(true, nt5OrLater ? kMutexNameGlobal : kMutexNameLocal,
                                       &lastError);
  // A second copy ends silently; its handle stays for OnExit.
  if (instanceMutex_ == MutexHandle::Null ||
      lastError == static_cast<std::uint32_t>(err::kAlreadyExists)) {
    return false;
  }

  // Read once, before the start acts on it: the actions taken before the
  // plan is carried out to its end (the marker's removal, the claim of the
  // resume entry) touch nothing the plan goes by.
  const CycleState state = CycleStore(registry_, profile_).Read();
  if (!HandleRestartMarker(PlanStart(state, nullptr))) return false;

  SwitchScreenSaverOff();
  RunUpdateRoads(state);
  RestoreScreenSaver();
  return false;
}

bool UpdateApp::HandleRestartMarker(const StartPlan& plan) {
  switch (plan.atMarker) {
    case MarkerStep::Continue:
      return true;
    case MarkerStep::SendAway:
      ShowMessage(AppMessageText(AppMessage::DifferentUser, Japanese()));
      return false;
    case MarkerStep::RemoveAndGo:
      // A marker that stays only means the next start asks for the profile
      // again, which this user keeps until the marker is gone: the end of
      // the cycle tries again before it removes the profile.
      (void)Cycle().RemoveMarker();
      return true;
  }
  return true;
}

void UpdateApp::SwitchScreenSaverOff() {
  // A failed read leaves the state 0: the saver is then never touched.
  (void)system_.GetScreenSaverActive(&screenSaverWasActive_);
  if ((screenSaverWasActive_ & 0xFF) == 1) (void)system_.SetScreenSaverActive(false);
}

void UpdateApp::RestoreScreenSaver() {
  if ((screenSaverWasActive_ & 0xFF) == 1) (void)system_.SetScreenSaverActive(true);
}

int UpdateApp::OnExit() {
  // A second copy holds a handle to a mutex it never owned; the release then
  // fails and changes nothing for the first copy.
  if (instanceMutex_ != MutexHandle::Null) (void)system_.ReleaseMutex(instanceMutex_);
  return 0;
}

int UpdateApp::RestartSystem() {
  if (isNt_) {
    TokenHandle token = TokenHandle::Null;
    // Not examined: without a token the adjustment below fails and stops.
    (void)system_.OpenProcessToken(kTokenAdjustPrivileges | kTokenQuery, &token);
    Luid luid;
    const int lookup = system_.LookupPrivilegeValue(nullptr, kShutdownPrivilege, &luid);
    if (lookup != 1) return lookup;
    const int adjust = system_.AdjustTokenPrivileges(token, false, luid, kSePrivilegeEnabled);
    if (adjust != 1) return adjust;
  }
  return system_.ExitWindowsEx(kEwxReboot, 0);
}

}  // namespace fwu

// The whole-program machine: starts of the program over a cuttable registry
// and the machine's drives, with the real main-window presenter as the window
// when a start asks for it.
#include "sim/Machine.h"

#include <cstdio>

#include "app/AppTexts.h"
#include "drive/DriveModel.h"
#include "platform/ThreadApi.h"
#include "sim/RecordingView.h"
#include "ui/presenter/UpdatePresenter.h"
#include "update/FirmwarePackage.h"

namespace fwu::sim {

namespace {

// A family stands for one platform only, so a machine built from Family::Nt reports Windows XP. A
// test that needs another NT version has to use the Platform constructor.
Platform PlatformOf(Family family) {
  return family == Family::Nt ? Platform::WinXp : Platform::Win98;
}

}  // namespace

const char* FamilyName(Family family) { return family == Family::Nt ? "NT" : "9x"; }

const char* PlatformName(Platform platform) {
  switch (platform) {
    case Platform::Win98:
      return "Windows 98 SE";
    case Platform::WinNt4:
      return "Windows NT 4";
    case Platform::Win2000:
      return "Windows 2000";
    case Platform::WinXp:
      return "Windows XP";
    case Platform::Win7:
      return "Windows 7";
    case Platform::Win10:
      return "Windows 10";
  }
  return "?";
}

OsVersion VersionOf(Platform platform) {
  switch (platform) {
    case Platform::Win98:
      return ScriptedSystem::Windows98();
    case Platform::WinNt4:
      return ScriptedSystem::WindowsNt4();
    case Platform::Win2000:
      return ScriptedSystem::Windows2000();
    case Platform::WinXp:
      return ScriptedSystem::WindowsXp();
    case Platform::Win7:
      return ScriptedSystem::Windows7();
    case Platform::Win10:
      return ScriptedSystem::Windows10();
  }
  return ScriptedSystem::WindowsXp();
}

bool IsNt(Platform platform) { return platform != Platform::Win98; }

// The message text serves as the format string and takes the model name as its argument. A result
// longer than 1023 characters would be cut to fit the buffer.
std::string NotFoundText(bool japanese) {
  char text[1024];
  std::snprintf(text, sizeof(text), AppMessageText(AppMessage::TargetNotFound, japanese),
                kModelName);
  return text;
}

int StartOutcome::Count(const std::string& dialog) const {
  int n = 0;
  for (const std::string& d : dialogs) n += d == dialog ? 1 : 0;
  return n;
}

// --- the machine -------------------------------------------------------------------

Machine::Machine(Family f) : Machine(f, f == Family::Nt ? SystemFixture::Nt : SystemFixture::Win9x) {}

// Setup::Empty keeps the delegated constructor from furnishing the machine, so Furnish runs once,
// with the caller's fixture instead of the family's usual one.
Machine::Machine(Family f, SystemFixture fixture) : Machine(PlatformOf(f), Setup::Empty) {
  Furnish(fixture);
}

Machine::Machine(Platform p, Setup setup)
    : platform(p),
      family(IsNt(p) ? Family::Nt : Family::Win9x),
      registry(IsNt(p) ? RegistryFlavour::Nt : RegistryFlavour::Win9x),
      driveAttached(false) {
  drive.SetPowerGate(&PowerLine::DriveGate, &power);
  if (setup == Setup::Standard) {
    Furnish(family == Family::Nt ? SystemFixture::Nt : SystemFixture::Win9x);
  }
}

// Besides seeding the registry this attaches the built-in drive, so a later AddDrive adds a second
// drive and does not configure the first.
void Machine::Furnish(SystemFixture fixture) {
  (void)SeedSystemFixture(registry, fixture);
  // Another program's entries that the program must leave as they are.
  registry.PutString(kHkeyCurrentUser, kRunPath, "OtherTool", "C:\\OTHER\\TOOL.EXE");
  registry.PutString(kHkeyCurrentUser, "Software\\Other Vendor\\Tool", "Path", "C:\\OTHER");
  // The "!" entry is added only where Run values cannot start an elevated program. Its text is not
  // the program's own path, so LogOn passes over it and leaves it in place.
  if (RunKeyBlocksElevation(VersionOf(platform))) {
    registry.PutString(kHkeyCurrentUser, kRunOnceKeyPath, "!OtherSetup",
                       "C:\\OTHER\\SETUP.EXE /finish");
  }
  driveAttached = true;
}

// The first drive of an empty machine takes the place of the built-in one. Later drives are
// allocated singly, so the references handed out stay valid when moreDrives grows.
VirtualDrive& Machine::AddDrive(const DriveConfig& config) {
  if (!driveAttached) {
    drive = VirtualDrive(config);
    // The assignment replaced the whole drive, including the gate the constructor had set, so the
    // gate must be set again.
    drive.SetPowerGate(&PowerLine::DriveGate, &power);
    driveAttached = true;
    return drive;
  }
  moreDrives.push_back(std::make_unique<VirtualDrive>(config));
  moreDrives.back()->SetPowerGate(&PowerLine::DriveGate, &power);
  return *moreDrives.back();
}

// The built-in drive object stays and is merely no longer listed, but the additional drives are
// destroyed, which ends the life of references AddDrive returned for them.
void Machine::TakeOutDrives() {
  driveAttached = false;
  moreDrives.clear();
}

std::vector<VirtualDrive*> Machine::Drives() {
  std::vector<VirtualDrive*> drives;
  if (driveAttached) drives.push_back(&drive);
  for (auto& more : moreDrives) drives.push_back(more.get());
  return drives;
}

// A power cut and an orderly restart treat the registry differently, and only the orderly one
// flushes it. Handles are dropped in both cases, once the registry's contents are settled, and
// then the drives are powered on.
void Machine::Restart() {
  if (power.Cut()) {
    registry.PowerCut();
  } else {
    registry.FlushAll();
  }
  registry.DropAllHandles();
  drive.PowerOn();
  for (auto& more : moreDrives) more->PowerOn();
}

StartOutcome Machine::Start(const RestartScript& restart) {
  StartScript script;
  script.restart = restart;
  return Start(script);
}

StartOutcome Machine::Start(const StartScript& script) {
  StartOutcome outcome;
  {
    // The run lives in an inner block so that the program and its registry wrapper are gone before
    // the open keys are counted below. Everything the outcome needs from it must be copied out
    // inside the block.
    ProgramRun run(*this);
    run.system.screenSaverActive = 1;
    run.system.codePage = script.codePage;
    run.system.lookupPrivilegeResult = script.restart.lookupPrivilegeResult;
    run.system.adjustPrivilegesResult = script.restart.adjustPrivilegesResult;
    run.system.exitWindowsResult = script.restart.exitWindowsResult;
    run.dialogs.agreementAnswer = script.agreementAnswer;
    run.dialogs.rebootAnswer = script.rebootAnswer;
    WindowScript window;
    window.startUpdate = script.startUpdate;
    run.OpenPresenterWindow(window);
    (void)run.Run();  // always false: no message loop follows

    // Window messages are collected first and message boxes after them, so the list does not show
    // the order in which the two kinds appeared.
    for (const std::string& m : run.window.messages) outcome.messages.push_back("window: " + m);
    for (const std::string& m : run.MessageTexts()) outcome.messages.push_back(m);
    for (const ShownDialog& d : run.dialogs.shown) outcome.dialogs.push_back(d.what);
    outcome.restartRequested = run.system.rebootsRequested > 0;
    outcome.restartCalls = run.system.restartCalls;
    outcome.violations = run.violations;
    outcome.windowOpened = run.window.opened;
    outcome.windowResult = run.window.updateResult;
    outcome.windowStatus = run.window.statusText;
    outcome.hklmAtWindow = run.window.hklmAtOpen;
  }
  outcome.openKeysAfter = registry.OpenHandleCount();
  return outcome;
}

// --- one start ---------------------------------------------------------------------

int WatchedSystem::ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) {
  // The call is counted before the base class answers, so refused attempts count too. A running
  // worker is noted as a violation, but the call still goes through.
  ++restartCalls;
  if (clock_.Running()) violations_.emplace_back("restart while the worker runs");
  return ScriptedSystem::ExitWindowsEx(flags, reason);
}

ProgramRun::ProgramRun(Machine& machine)
    : registry(machine.registry, machine.power), rig(system), machine_(machine) {
  system.version = VersionOf(machine.platform);
  system.modulePath = kModulePath;
  // A drive that has lost its power never answers: one clock second per
  // read lets the ASPI time-out pass at once.
  rig.aspi.clockReadsPerSecond = 1;
  registry.log = &log;
  // The callback has no captures and reaches the run through the context pointer. It only notes
  // the violation and has no result with which to stop the write. Both log and context point into
  // this object, so the run must stay where it is while the registry is in use.
  registry.beforeWrite = [](void* context, const std::string& what) {
    auto* run = static_cast<ProgramRun*>(context);
    if (run->clock.Running()) {
      run->violations.push_back("registry write while the worker runs: " + what);
    }
  };
  registry.beforeWriteContext = this;
}

ProgramRun::~ProgramRun() = default;

// This only installs the callback; the window is played when the program asks for it during
// startup. The script is captured by value because the callback outlives this call.
void ProgramRun::OpenPresenterWindow(const WindowScript& script) {
  dialogs.updateWindow = [this, script](DriveBus& bus, int settingsChanged) {
    RecordingView view;
    ui::UpdatePresenter presenter(view, bus, CarriedPackage(), clock, clock, system.codePage,
                                  settingsChanged);
    window.opened = true;
    // The snapshot is taken before PlayWindow, so it shows the registry as startup left it,
    // without the effects of the user's actions.
    window.hklmAtOpen = machine_.Hklm();
    window.startEnabled = PlayWindow(presenter, view, clock, script);
    // The view and the presenter end with this callback, so their results are copied into the
    // run's window record.
    window.messages = view.messages;
    for (const ShownNotice& notice : view.notices) window.notices.push_back(notice.kind);
    window.listItems = view.list;
    window.ended = view.ended.has_value();
    window.statusText = presenter.StatusText();
    window.updateResult = static_cast<int>(presenter.UpdateResult());
    return presenter.UpdateResult();
  };
}

// The program is built once, on first use, after the machine's drives have been attached to the
// rig. A drive added to the machine later does not reach this run.
UpdateApp& ProgramRun::App() {
  if (!app_) {
    for (VirtualDrive* drive : machine_.Drives()) rig.Attach(*drive);
    app_ = std::make_unique<UpdateApp>(system, registry, dialogs, rig.Bus(), CarriedPackage());
  }
  return *app_;
}

DriveBus& ProgramRun::Bus() {
  // Called for its side effect: the drives must be attached before a caller uses the bus.
  App();
  return rig.Bus();
}

bool ProgramRun::Run() {
  UpdateApp& app = App();
  // These marks are taken after App() has built the program, so Find, Count, RunLog and Messages
  // leave out whatever was recorded before startup.
  runStart_ = log.size();
  messageStart_ = system.messageBoxes.size();
  const bool result = app.RunStartup();
  if (clock.Running()) violations.emplace_back("exit while the worker runs");
  // A worker the window left running would die with a real process; here
  // it is let finish before what it uses goes. The watch above has noted it.
  clock.Advance(kWaitInfinite);
  exitCode = app.OnExit();
  return result;
}

// The position counts from the start of the run: with runStart_ 10, a match at log[11] gives 1.
// Positions can thus be compared to check the order of two entries; -1 means no entry begins with
// the prefix.
int ProgramRun::Find(const std::string& prefix) const {
  for (std::size_t i = runStart_; i < log.size(); ++i) {
    if (log[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i - runStart_);
  }
  return -1;
}

// Matches by prefix like Find, unlike StartOutcome::Count, which compares whole texts.
int ProgramRun::Count(const std::string& prefix) const {
  int n = 0;
  for (std::size_t i = runStart_; i < log.size(); ++i) {
    if (log[i].compare(0, prefix.size(), prefix) == 0) ++n;
  }
  return n;
}

std::vector<std::string> ProgramRun::RunLog() const {
  return std::vector<std::string>(log.begin() + static_cast<std::ptrdiff_t>(runStart_), log.end());
}

std::vector<MessageBoxRecord> ProgramRun::Messages() const {
  return std::vector<MessageBoxRecord>(
      system.messageBoxes.begin() + static_cast<std::ptrdiff_t>(messageStart_),
      system.messageBoxes.end());
}

std::vector<std::string> ProgramRun::MessageTexts() const {
  std::vector<std::string> texts;
  for (const MessageBoxRecord& box : Messages()) texts.push_back(box.text);
  return texts;
}

}  // namespace fwu::sim

// The whole-program machine: starts of the program over a cuttable registry
// and drive, with the real main-window presenter as the window.
#include "sim/Machine.h"

#include "app/UpdateApp.h"
#include "drive/AspiTransport.h"
#include "drive/DriveBus.h"
#include "drive/PassThroughTransport.h"
#include "drive/TransportChoice.h"
#include "sim/FakeAspiApi.h"
#include "sim/FakePassThroughApi.h"
#include "sim/RecordingView.h"
#include "sim/ScriptedDialogs.h"
#include "sim/ScriptedSystem.h"
#include "sim/WindowPlayer.h"
#include "sim/WorkerClock.h"
#include "ui/presenter/UpdatePresenter.h"
#include "platform/ThreadApi.h"
#include "update/FirmwarePackage.h"

namespace fwu::sim {

namespace {

constexpr char kDriveLetter = 'D';

// The system double of one start, with the worker watch on the restart.
class WatchedSystem : public ScriptedSystem {
 public:
  WatchedSystem(WorkerClock& clock, StartOutcome& outcome) : clock_(clock), outcome_(outcome) {}
  int ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) override {
    ++outcome_.restartCalls;
    if (clock_.Running()) outcome_.violations.emplace_back("restart while the worker runs");
    return ScriptedSystem::ExitWindowsEx(flags, reason);
  }

 private:
  WorkerClock& clock_;
  StartOutcome& outcome_;
};

// Everything one process owns, in construction order.
struct Process {
  Process(Machine& machine, const StartScript& script, StartOutcome& result)
      : outcome(result), system(clock, result), registry(machine.registry, machine.power) {
    system.version =
        machine.family == Family::Nt ? ScriptedSystem::WindowsXp() : ScriptedSystem::Windows98();
    system.modulePath = kModulePath;
    system.screenSaverActive = 1;
    system.codePage = script.codePage;
    system.lookupPrivilegeResult = script.restart.lookupPrivilegeResult;
    system.adjustPrivilegesResult = script.restart.adjustPrivilegesResult;
    system.exitWindowsResult = script.restart.exitWindowsResult;
    dialogs.agreementAnswer = script.agreementAnswer;
    dialogs.rebootAnswer = script.rebootAnswer;
    // A drive that has lost its power never answers: one clock second per
    // read lets the ASPI time-out pass at once.
    aspi.clockReadsPerSecond = 1;
    if (machine.driveAttached) {
      aspi.Attach(0, 0, &machine.drive);
      passThrough.AttachDrive(kDriveLetter, &machine.drive);
    }
    registry.beforeWrite = [](void* context, const std::string& what) {
      auto* process = static_cast<Process*>(context);
      if (process->clock.Running()) {
        process->outcome.violations.push_back("registry write while the worker runs: " + what);
      }
    };
    registry.beforeWriteContext = this;
  }

  StartOutcome& outcome;
  // First, so that it goes last: the worker it joins uses the rest.
  WorkerClock clock;
  WatchedSystem system;
  ScriptedDialogs dialogs;
  FakeAspiApi aspi;
  FakePassThroughApi passThrough;
  CuttableRegistry registry;
};

UpdateResult RunWindow(Process& process, const MemoryRegistry& registry, DriveBus& bus,
              int settingsChanged, const StartScript& script) {
  RecordingView view;
  ui::UpdatePresenter presenter(view, bus, CarriedPackage(), process.clock, process.clock,
                                process.system.codePage, settingsChanged);
  StartOutcome& outcome = process.outcome;
  outcome.windowOpened = true;
  outcome.hklmAtWindow = registry.Dump(kHkeyLocalMachine);
  WindowScript window;
  window.startUpdate = script.startUpdate;
  (void)PlayWindow(presenter, view, process.clock, window);  // the state of Start matters not here
  outcome.windowStatus = presenter.StatusText();
  outcome.windowResult = static_cast<int>(presenter.UpdateResult());
  for (const std::string& m : view.messages) outcome.messages.push_back("window: " + m);
  return presenter.UpdateResult();
}

}  // namespace

const char* FamilyName(Family family) { return family == Family::Nt ? "NT" : "9x"; }

int StartOutcome::Count(const std::string& dialog) const {
  int n = 0;
  for (const std::string& d : dialogs) n += d == dialog ? 1 : 0;
  return n;
}

Machine::Machine(Family f) : Machine(f, f == Family::Nt ? SystemFixture::Nt : SystemFixture::Win9x) {}

Machine::Machine(Family f, SystemFixture fixture)
    : family(f), registry(f == Family::Nt ? RegistryFlavour::Nt : RegistryFlavour::Win9x) {
  (void)SeedSystemFixture(registry, fixture);
  // Another program's entries that the program must leave as they are.
  registry.PutString(kHkeyCurrentUser, kRunPath, "OtherTool", "C:\\OTHER\\TOOL.EXE");
  registry.PutString(kHkeyCurrentUser, "Software\\Other Vendor\\Tool", "Path", "C:\\OTHER");
  drive.SetPowerGate(&PowerLine::DriveGate, &power);
}

void Machine::Restart() {
  if (power.Cut()) {
    registry.PowerCut();
  } else {
    registry.FlushAll();
  }
  registry.DropAllHandles();
  drive.PowerOn();
}

StartOutcome Machine::Start(const RestartScript& restart) {
  StartScript script;
  script.restart = restart;
  return Start(script);
}

StartOutcome Machine::Start(const StartScript& script) {
  StartOutcome outcome;
  {
    Process process(*this, script, outcome);
    AspiTransport aspiTransport(process.aspi, process.system);
    PassThroughTransport passThroughTransport(process.passThrough, process.system);
    DriveBus bus(ChooseTransport(process.system, aspiTransport, passThroughTransport));
    UpdateApp app(process.system, process.registry, process.dialogs, bus, CarriedPackage());
    process.dialogs.updateWindow = [&](DriveBus& b, int settingsChanged) {
      return RunWindow(process, registry, b, settingsChanged, script);
    };
    const std::size_t boxesBefore = process.system.messageBoxes.size();
    (void)app.RunStartup();  // always false: no message loop follows
    if (process.clock.Running()) outcome.violations.emplace_back("exit while the worker runs");
    // A worker the window left running would die with a real process; here
    // it is let finish before what it uses goes. The watch above has noted it.
    process.clock.Advance(kWaitInfinite);
    (void)app.OnExit();
    for (std::size_t i = boxesBefore; i < process.system.messageBoxes.size(); ++i) {
      outcome.messages.push_back(process.system.messageBoxes[i].text);
    }
    for (const ShownDialog& d : process.dialogs.shown) outcome.dialogs.push_back(d.what);
    outcome.restartRequested = process.system.rebootsRequested > 0;
  }
  outcome.openKeysAfter = registry.OpenHandleCount();
  return outcome;
}

}  // namespace fwu::sim

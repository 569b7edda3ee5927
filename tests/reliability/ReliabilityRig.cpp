// The reliability machine: starts of the whole program over a cuttable
// registry and drive, with the real main-window presenter as the window.
#include "tests/reliability/ReliabilityRig.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <sstream>

#include "app/UpdateApp.h"
#include "drive/AspiTransport.h"
#include "drive/DriveBus.h"
#include "drive/PassThroughTransport.h"
#include "drive/TransportChoice.h"
#include "sim/FakeAspiApi.h"
#include "sim/FakePassThroughApi.h"
#include "sim/HostThreadApi.h"
#include "sim/RecordingSleeper.h"
#include "sim/RegText.h"
#include "ui/presenter/UpdatePresenter.h"
#include "ui/res/resource.h"
#include "update/FirmwarePackage.h"

namespace fwu::reliability {

namespace {

// Upper bound on the rounds in RunWindow, so a dialog that never ends stops the loop instead of
// hanging the test. The outcome then holds whatever status the presenter had reached.
constexpr int kMaxTicks = 1000;
constexpr std::uint32_t kWorkerWaitMs = 60000;
constexpr char kDriveLetter = 'D';

// The watch over the download worker: alive from the moment it is resumed
// until its entry has returned.
class WatchedThreads : public ThreadApi {
 public:
  // The host gets the trampoline instead of the entry, with this object as its parameter, because
  // that is how the return of the entry is noticed. There is one slot for entry and parameter, so
  // the class watches one worker at a time.
  ThreadHandle CreateSuspended(ThreadEntry entry, void* parameter) override {
    entry_ = entry;
    parameter_ = parameter;
    worker = host_.CreateSuspended(&WatchedThreads::Trampoline, this);
    return worker;
  }
  bool Duplicate(ThreadHandle thread, ThreadHandle* duplicate) override {
    return host_.Duplicate(thread, duplicate);
  }
  std::uint32_t Resume(ThreadHandle thread) override {
    // Marked before the thread can run, so no write of it goes unseen.
    alive.store(true);
    const std::uint32_t previous = host_.Resume(thread);
    // A thread that could not be resumed never reaches the trampoline, which is the other place
    // that clears the flag. Left set, it would turn each later registry write into a violation.
    if (previous == kResumeFailed) alive.store(false);
    return previous;
  }
  bool GetExitCode(ThreadHandle thread, std::uint32_t* exitCode) override {
    return host_.GetExitCode(thread, exitCode);
  }
  bool Wait(ThreadHandle thread, std::uint32_t milliseconds) override {
    return host_.Wait(thread, milliseconds);
  }
  bool Close(ThreadHandle thread) override { return host_.Close(thread); }

  // Atomic because the worker clears it on its own thread while the registry hook, the restart
  // check and Start read it from the program's side.
  std::atomic<bool> alive{false};
  // The handle from the latest creation. RunWindow waits on it, and Null tells it that no worker
  // has been made yet.
  ThreadHandle worker = ThreadHandle::Null;

 private:
  // Static, so that it can be passed as a plain thread entry; the object comes back through the
  // void pointer. The flag falls before the thread itself ends, so whoever has waited for the
  // thread finds it already cleared.
  static std::uint32_t Trampoline(void* self) {
    auto* threads = static_cast<WatchedThreads*>(self);
    const std::uint32_t result = threads->entry_(threads->parameter_);
    threads->alive.store(false);
    return result;
  }

  ThreadEntry entry_ = nullptr;
  void* parameter_ = nullptr;
  // Last, so that it goes first and joins the worker while the rest lives.
  sim::HostThreadApi host_;
};

// A window without a screen. It keeps what the presenter may ask back (list selection) and what
// RunWindow needs to steer the run (timers, messages, the end of the dialog), and drops the rest.
class WindowView : public ui::UpdateView {
 public:
  void SetTitle(const char*) override {}
  void SetControlText(int, const char*) override {}
  void EnableControl(int, bool) override {}
  void SetMenuItemText(int, const char*) override {}
  void SetProgressRange(int, int) override {}
  void SetProgress(int) override {}
  void ClearList() override {
    items_ = 0;
    selection_ = -1;
  }
  void AddListItem(const char*) override { ++items_; }
  int ListSelection() override { return selection_; }
  // An index outside the list clears the selection: with one item, 0 selects it, while 1 and -1
  // both leave -1.
  void SelectListItem(int index) override { selection_ = index >= 0 && index < items_ ? index : -1; }
  void Repaint() override {}
  // No clock runs here. The timer is just marked as running, and RunWindow delivers its ticks by
  // hand, so the interval has no effect.
  bool StartTimer(int timerId, std::uint32_t) override {
    timers_[timerId] = true;
    return true;
  }
  void StopTimer(int timerId) override { timers_[timerId] = false; }
  void ShowMessage(const char* text) override { messages.emplace_back(text); }
  // Each notice of the window is accepted at once and leaves no trace in the outcome.
  int ShowNotice(NoticeKind, bool) override { return kDialogAccepted; }
  void ShowAbout() override {}
  void Beep() override {}
  void SetBusyCursor(bool) override {}
  void EndDialog(int) override { ended = true; }

  // Looks the timer up with find, since the method is const and a timer that was never started
  // must read as stopped.
  bool TimerRunning(int timerId) const {
    const auto it = timers_.find(timerId);
    return it != timers_.end() && it->second;
  }

  std::vector<std::string> messages;
  bool ended = false;

 private:
  int items_ = 0;
  int selection_ = -1;
  std::map<int, bool> timers_;
};

// The system double of one start, with the worker watch on the restart.
class WatchedSystem : public sim::ScriptedSystem {
 public:
  WatchedSystem(WatchedThreads& threads, StartOutcome& outcome)
      : threads_(threads), outcome_(outcome) {}
  int ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) override {
    // Counted before the scripted result is known, so a refused restart still shows up in
    // restartCalls.
    ++outcome_.restartCalls;
    if (threads_.alive.load()) outcome_.violations.emplace_back("restart while the worker runs");
    return sim::ScriptedSystem::ExitWindowsEx(flags, reason);
  }

 private:
  WatchedThreads& threads_;
  StartOutcome& outcome_;
};

// Everything one process owns, in construction order.
struct Process {
  // The registry contents, the power line and the drive belong to the machine and carry over from
  // start to start. Everything else here is made anew for each start.
  Process(Machine& machine, const RestartScript& restart, StartOutcome& outcome)
      : system(threads, outcome), registry(machine.registry, machine.power) {
    system.version = machine.flavour == Flavour::Nt ? sim::ScriptedSystem::WindowsXp()
                                                    : sim::ScriptedSystem::Windows98();
    system.modulePath = kModulePath;
    system.screenSaverActive = 1;
    // These three are the scripted results of the privilege lookup, the privilege adjustment and
    // ExitWindowsEx; zero makes that step of the restart fail.
    system.lookupPrivilegeResult = restart.lookupPrivilegeResult;
    system.adjustPrivilegesResult = restart.adjustPrivilegesResult;
    system.exitWindowsResult = restart.exitWindowsResult;
    // A drive that has lost its power never answers: one clock second per
    // read lets the ASPI time-out pass at once.
    aspi.clockReadsPerSecond = 1;
    // The same drive hangs on both interfaces, so its state does not depend on which transport
    // Start ends up choosing.
    aspi.Attach(0, 0, &machine.drive);
    passThrough.AttachDrive(kDriveLetter, &machine.drive);
    // The lambda captures nothing and gets its process through the context pointer. It reports a
    // write made while the worker is alive but does not stop it.
    registry.beforeWrite = [](void* context, const std::string& what) {
      auto* process = static_cast<Process*>(context);
      if (process->threads.alive.load()) {
        process->outcome->violations.push_back("registry write while the worker runs: " + what);
      }
    };
    // The registry keeps this address, so a Process has to stay where it was built and must not be
    // copied or moved.
    registry.beforeWriteContext = this;
    this->outcome = &outcome;
  }

  WatchedThreads threads;
  sim::RecordingSleeper workerSleeper;
  WatchedSystem system;
  sim::ScriptedDialogs dialogs;
  sim::FakeAspiApi aspi;
  sim::FakePassThroughApi passThrough;
  sim::CuttableRegistry registry;
  StartOutcome* outcome = nullptr;
};

// Plays the user and the message loop: opens the window, presses Start Update, then feeds the
// presenter one event per round until it ends the dialog.
UpdateResult RunWindow(Process& process, DriveBus& bus, int settingsChanged, StartOutcome& outcome) {
  WindowView view;
  ui::UpdatePresenter presenter(view, bus, CarriedPackage(), process.threads,
                                process.workerSleeper, process.system.codePage, settingsChanged);
  outcome.windowOpened = true;
  presenter.OnInit();
  presenter.OnStartUpdate();
  for (int tick = 0; tick < kMaxTicks && !view.ended; ++tick) {
    // A tick is three seconds of the real window; on the host the worker's
    // sleeps return at once, so it is let finish first.
    if (process.threads.worker != ThreadHandle::Null) {
      (void)process.threads.Wait(process.threads.worker, kWorkerWaitMs);
    }
    // The progress timer takes precedence when both are marked. With neither marked no further
    // tick can come, so closing the window is the one event left that can end the loop.
    if (view.TimerRunning(ui::kProgressTimerId)) {
      presenter.OnTimer(ui::kProgressTimerId);
    } else if (view.TimerRunning(ui::kWorkerWaitTimerId)) {
      presenter.OnTimer(ui::kWorkerWaitTimerId);
    } else {
      presenter.OnCloseWindowButton();  // nothing runs any more: the user closes
    }
  }
  outcome.windowStatus = presenter.StatusText();
  outcome.windowResult = static_cast<int>(presenter.UpdateResult());
  // The prefix keeps these apart from the message boxes, which Start appends after the program has
  // run. The list is therefore not in order of time: a box shown before the window opened comes
  // after the window's messages.
  for (const std::string& m : view.messages) outcome.messages.push_back("window: " + m);
  return presenter.UpdateResult();
}

std::string Upper(std::string text) {
  // The cast to unsigned char matters: toupper is undefined for the negative values that a plain
  // char above 127 can give.
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The value name at the start of a dump line ("name"=... or @=...), with the
// escapes the dump writes undone.
std::optional<std::string> NameOfLine(const std::string& line) {
  // The default value has an empty name, which is not the same as no name: nullopt marks a line
  // that starts no value.
  if (line.rfind("@=", 0) == 0) return std::string();
  if (line.empty() || line[0] != '"') return std::nullopt;
  std::string name;
  for (std::size_t i = 1; i < line.size(); ++i) {
    // A backslash is dropped only before another backslash or a quote, and the escaped character
    // is taken without being examined, so an escaped quote does not end the name. The line
    // "A\"B"=... yields A"B.
    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == '\\' || line[i + 1] == '"')) {
      name += line[++i];
    } else if (line[i] == '"') {
      return name;
    } else {
      name += line[i];
    }
  }
  return std::nullopt;
}

// Path and name keep their spelling from the dump for lookups and reports; the map key holds the
// upper-case form.
struct DumpValue {
  std::string path;  // below the root
  std::string name;
  std::string line;
};

// Indexes a dump by path and name in upper case, as registry names ignore case. Under
// [HKEY_LOCAL_MACHINE\Software\X] the value "Run" gets the key SOFTWARE\X, newline, RUN. The
// newline is a sure separator because getline has split the text on it.
std::map<std::string, DumpValue> ParseDump(const std::string& dump) {
  std::map<std::string, DumpValue> values;
  std::istringstream in(dump);
  std::string line;
  std::string path;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      path = line.substr(1, line.size() >= 2 ? line.size() - 2 : 0);
      const std::size_t slash = path.find('\\');
      // Cuts off the root name, since lookups pass the root separately. A header with the root
      // alone gives an empty path.
      path = slash == std::string::npos ? std::string() : path.substr(slash + 1);
      continue;
    }
    const std::optional<std::string> name = NameOfLine(line);
    if (!name) continue;
    values[Upper(path) + "\n" + Upper(*name)] = DumpValue{path, *name, line};
  }
  return values;
}

// The text ends at the first zero byte, so data stored with and without a terminator compare
// equal. A missing value or another type gives nullopt.
std::optional<std::string> Text(const std::optional<RegValue>& v) {
  if (!v || v->type != reg::kRegSz) return std::nullopt;
  std::string text(v->data.begin(), v->data.end());
  const std::size_t zero = text.find('\0');
  if (zero != std::string::npos) text.resize(zero);
  return text;
}

// Checks the size, not the type, and reads the lowest byte first: 01 02 00 00 gives 0x0201, which
// is 513.
std::optional<std::uint32_t> Dword(const std::optional<RegValue>& v) {
  if (!v || v->data.size() != 4) return std::nullopt;
  return static_cast<std::uint32_t>(v->data[0]) | (static_cast<std::uint32_t>(v->data[1]) << 8) |
         (static_cast<std::uint32_t>(v->data[2]) << 16) |
         (static_cast<std::uint32_t>(v->data[3]) << 24);
}

// Whether a journal entry of the machine puts the old value `old` of
// (path, name) back.
bool Journalled(const Machine& machine, const DumpValue& value, const RegValue& old) {
  const std::string change = std::string(kProfilePath) + "\\Change";
  for (const std::string& entry : machine.registry.SubKeyNames(kHkeyCurrentUser, change)) {
    const std::string at = change + "\\" + entry;
    const auto get = [&](const char* n) { return machine.registry.GetValue(kHkeyCurrentUser, at, n); };
    const std::optional<std::string> path = Text(get("SubKey_Name"));
    const std::optional<std::string> name = Text(get("Value_Name"));
    const std::optional<std::uint32_t> type = Dword(get("Value_Type"));
    // An entry lacking its path, name or type cannot prove that anything can be restored, so it is
    // passed over like one for another value.
    if (!path || !name || !type || Upper(*path) != Upper(value.path) ||
        Upper(*name) != Upper(value.name)) {
      continue;
    }
    switch (*type) {
      case 1:
        // The old value is known to be a string here, so its text is present and an entry without
        // a readable Value cannot match.
        if (old.type == reg::kRegSz && Text(get("Value")) == Text(old)) return true;
        break;
      case 3:
        // Binary data is matched by its first byte against a four-byte Value: old data starting
        // with 05 needs a Value of 5. The empty check must come before data[0] is read.
        if (old.type == reg::kRegBinary && !old.data.empty() && Dword(get("Value")) == old.data[0]) {
          return true;
        }
        break;
      case 4:
        if (old.type == reg::kRegDword && Dword(get("Value")) == Dword(old)) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace

const char* FlavourName(Flavour flavour) { return flavour == Flavour::Nt ? "NT" : "9x"; }

// The registry's behaviour and the system entries seeded into it follow the same flavour, so the
// two always agree.
Machine::Machine(Flavour f)
    : flavour(f), registry(f == Flavour::Nt ? RegistryFlavour::Nt : RegistryFlavour::Win9x) {
  (void)SeedSystemFixture(registry, f == Flavour::Nt ? SystemFixture::Nt : SystemFixture::Win9x);
  // Another program's entries that the program must leave as they are.
  registry.PutString(kHkeyCurrentUser, kRunPath, "OtherTool", "C:\\OTHER\\TOOL.EXE");
  registry.PutString(kHkeyCurrentUser, "Software\\Other Vendor\\Tool", "Path", "C:\\OTHER");
  // The drive is handed the address of this machine's power line, the same one each start's
  // registry uses, so that one cut can reach both.
  drive.SetPowerGate(&sim::PowerLine::DriveGate, &power);
}

// Handles do not outlive a restart, but the stored values are left alone here: the next Start
// finds the registry as the last one left it.
void Machine::Restart() {
  registry.DropAllHandles();
  drive.PowerOn();
}

// Runs one life of the program, from startup to exit. The inner block is the process: what it owns
// is gone before the open keys are counted, while the outcome, which several of its objects refer
// to, outlives it.
StartOutcome Machine::Start(const RestartScript& restart) {
  StartOutcome outcome;
  {
    Process process(*this, restart, outcome);
    AspiTransport aspiTransport(process.aspi, process.system);
    PassThroughTransport passThroughTransport(process.passThrough, process.system);
    DriveBus bus(ChooseTransport(process.system, aspiTransport, passThroughTransport));
    UpdateApp app(process.system, process.registry, process.dialogs, bus, CarriedPackage());
    // Has to be set before RunStartup, which is where the window gets opened. The captured
    // references stay valid because the call happens inside this block.
    process.dialogs.updateWindow = [&](DriveBus& b, int settingsChanged) {
      return RunWindow(process, b, settingsChanged, outcome);
    };
    const std::size_t boxesBefore = process.system.messageBoxes.size();
    (void)app.RunStartup();  // always false: no message loop follows
    // Checked before Process is destroyed, because its host thread object joins the worker and
    // would hide that it was still running.
    if (process.threads.alive.load()) outcome.violations.emplace_back("exit while the worker runs");
    (void)app.OnExit();
    // Collected after OnExit, so boxes shown on the way out are included.
    for (std::size_t i = boxesBefore; i < process.system.messageBoxes.size(); ++i) {
      outcome.messages.push_back(process.system.messageBoxes[i].text);
    }
    for (const sim::ShownDialog& d : process.dialogs.shown) outcome.dialogs.push_back(d.what);
    outcome.restartRequested = process.system.rebootsRequested > 0;
  }
  // Counted once the program's objects are destroyed, so keys closed by their destructors do not
  // count; what remains was left open.
  outcome.openKeysAfter = registry.OpenHandleCount();
  return outcome;
}

// Reduces a dump to its value lines by key, so two dumps can be compared whatever their order. A
// key without values leaves no trace.
std::map<std::string, std::string> ValuesOf(const std::string& dump) {
  std::map<std::string, std::string> lines;
  for (const auto& [key, value] : ParseDump(dump)) lines[key] = value.line;
  return lines;
}

// Lists the HKLM differences from the earlier dump that the journal could not undo. A changed or
// deleted value is fine if a journal entry holds its old data; otherwise it is reported as old
// line -> new line, or (gone).
std::vector<std::string> UnrecoverableSettings(const Machine& machine, const std::string& before) {
  // The dump is loaded back into a registry because Journalled compares type and data, which the
  // text lines do not give directly.
  MemoryRegistry old(machine.registry.Flavour());
  (void)ApplyRegText(old, before);
  const std::map<std::string, DumpValue> was = ParseDump(before);
  const std::map<std::string, DumpValue> now = ParseDump(machine.Hklm());
  std::vector<std::string> lost;
  for (const auto& [key, value] : was) {
    const auto current = now.find(key);
    if (current != now.end() && current->second.line == value.line) continue;
    const std::optional<RegValue> oldValue = old.GetValue(kHkeyLocalMachine, value.path, value.name);
    // An old value that cannot be read back from the rebuilt registry counts as lost, since
    // nothing can then be checked against the journal.
    if (!oldValue || !Journalled(machine, value, *oldValue)) {
      lost.push_back(value.path + " \"" + value.name + "\": " + value.line + " -> " +
                     (current != now.end() ? current->second.line : std::string("(gone)")));
    }
  }
  // A value that did not exist before has no old data to look for, so it is reported without
  // consulting the journal.
  for (const auto& [key, value] : now) {
    if (was.find(key) == was.end()) lost.push_back("new value " + value.path + ": " + value.line);
  }
  return lost;
}

}  // namespace fwu::reliability

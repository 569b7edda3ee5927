// The whole-program test machine: one computer whose registry (seeded with a
// system fixture, or empty) and drives survive restarts and power cuts, and
// the starts of the program on it. Each start is one process built as the
// program builds itself (ProgramRun): the scripted system and dialogs, both
// transports over the machine's drives (sim/DriveRig.h), the DriveBus, the
// UpdateApp and, when the test asks for it, as its main window the real
// UpdatePresenter over the RecordingView, whose download worker runs on a
// host thread in lock-step with the window's timer (sim/WorkerClock.h).
//
// Machine::Start runs one whole start from a short script and sums it up
// (StartOutcome); a test that scripts the system call by call, calls into the
// application itself or reads the start's call log builds a ProgramRun.
//
// The machine's power line counts every registry write and drive command of
// every start; a test arms it to cut the power at one of them or to fail one
// write alone. A start also watches the download worker: a registry write, a
// restart request or the exit step while the worker is still running is
// recorded as a violation.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/Dialogs.h"
#include "app/UpdateApp.h"
#include "sim/DriveRig.h"
#include "sim/MemoryRegistry.h"
#include "sim/PowerCut.h"
#include "sim/ScriptedDialogs.h"
#include "sim/ScriptedSystem.h"
#include "sim/SystemFixtures.h"
#include "sim/VirtualDrive.h"
#include "sim/WindowPlayer.h"
#include "sim/WorkerClock.h"

namespace fwu::sim {

enum class Family { Win9x, Nt };

const char* FamilyName(Family family);

// The Windows versions a machine runs; the first is the 9x family. On 7 and
// 10 the drive sits on an IDE channel whose legacy settings exist (the NT
// fixture), and the user account control of their logon applies (sim/Logon.h).
enum class Platform { Win98, WinNt4, Win2000, WinXp, Win7, Win10 };

const char* PlatformName(Platform platform);
OsVersion VersionOf(Platform platform);
bool IsNt(Platform platform);

// The message of a start that finds no drive to update, the model's name
// filled in, as a message box shows it.
std::string NotFoundText(bool japanese = false);

// The program's names on every machine here.
inline constexpr char kModulePath[] = "C:\\TOOLS\\QK4410UPD.exe";
inline constexpr char kExeName[] = "QK4410UPD";
inline constexpr char kProfilePath[] = "Software\\Vantrix_ODD\\QK4410UPD";
inline constexpr char kCompanyPath[] = "Software\\Vantrix_ODD";
inline constexpr char kRunPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\run";
inline constexpr char kMarkerPath[] = "Software\\VANTRIX_ODD_VOVARE";

// How a start asks for its restart.
struct RestartScript {
  int lookupPrivilegeResult = 1;
  int adjustPrivilegesResult = 1;
  int exitWindowsResult = 1;
};

// What the user and the system do during one start.
struct StartScript {
  RestartScript restart;
  int agreementAnswer = 1;  // kDialogAccepted
  int rebootAnswer = 1;
  int codePage = 1252;
  bool startUpdate = true;  // false: the user closes the main window at once
};

// What one start did.
struct StartOutcome {
  bool restartRequested = false;  // a restart the system accepted
  int restartCalls = 0;           // ExitWindowsEx calls, accepted or not
  std::vector<std::string> dialogs;
  std::vector<std::string> messages;
  bool windowOpened = false;
  int windowResult = -1;
  std::string windowStatus;
  // Moments the program wrote to the registry, asked for a restart or
  // ended while the download worker was still running.
  std::vector<std::string> violations;
  std::size_t openKeysAfter = 0;  // registry handles the start left open
  // HKEY_LOCAL_MACHINE as the main window found it when it opened; empty
  // when no window opened.
  std::string hklmAtWindow;
  int Count(const std::string& dialog) const;
};

// What a new machine holds.
enum class Setup {
  Standard,  // its family's system fixture, another program's entries, the drive
  Empty,     // an empty registry of its flavour and no drive attached
};

class Machine {
 public:
  explicit Machine(Family family);
  Machine(Family family, SystemFixture fixture);
  Machine(Platform platform, Setup setup);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Platform platform;
  Family family;
  MemoryRegistry registry;
  PowerLine power;
  VirtualDrive drive;
  bool driveAttached = true;  // false: the drive has been taken out
  // Further drives, found after the machine's own drive.
  std::vector<std::unique_ptr<VirtualDrive>> moreDrives;

  // One more drive behind those attached; with the machine's own drive out,
  // that drive is set up anew with config and put back in first.
  VirtualDrive& AddDrive(const DriveConfig& config);
  // Every drive out.
  void TakeOutDrives();
  // The attached drives in the order the transports find them: target ids
  // 0, 1, ... of host adapter 0 (9x), letters D:, E:, ... (NT).
  std::vector<VirtualDrive*> Drives();

  // One start of the program as the next logon or the user would start it,
  // with the presenter as its main window.
  StartOutcome Start(const StartScript& script = StartScript{});
  StartOutcome Start(const RestartScript& restart);
  // The system comes back up: after a clean restart (or a log-off) with
  // every hive written, after a power cut with what was on disk (the same
  // unless the registry flushes lazily). No handle of an old process
  // survives and every drive goes through a power cycle.
  void Restart();

  std::string Hklm() const { return registry.Dump(kHkeyLocalMachine); }
  std::string Hkcu() const { return registry.Dump(kHkeyCurrentUser); }

 private:
  void Furnish(SystemFixture fixture);
};

// The system double of a start, with the worker watch on the restart.
class WatchedSystem : public ScriptedSystem {
 public:
  WatchedSystem(WorkerClock& clock, std::vector<std::string>& violations,
                std::vector<std::string>* log)
      : ScriptedSystem(log), clock_(clock), violations_(violations) {}
  int ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) override;

  int restartCalls = 0;  // ExitWindowsEx calls, accepted or not

 private:
  WorkerClock& clock_;
  std::vector<std::string>& violations_;
};

// What the presenter window showed and how it ended.
struct WindowOutcome {
  bool opened = false;
  std::vector<std::string> messages;
  std::vector<NoticeKind> notices;
  std::vector<std::string> listItems;
  std::string statusText;
  bool startEnabled = false;  // Start Update before the user acted
  bool ended = false;
  int updateResult = -1;
  std::string hklmAtOpen;  // HKEY_LOCAL_MACHINE when the window opened
};

// One start of the program on a machine, as one process. Script the system,
// the dialogs and the seam doubles before Run. Unless OpenPresenterWindow is
// called, the main window is ScriptedDialogs' own (no download).
class ProgramRun {
 public:
  explicit ProgramRun(Machine& machine);
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  // System calls, registry writes and dialogs, in order.
  std::vector<std::string> log;
  // Moments the program wrote to the registry, asked for a restart or ended
  // while the download worker was still running.
  std::vector<std::string> violations;
  // Before everything the worker uses, so that it goes last.
  WorkerClock clock;
  WatchedSystem system{clock, violations, &log};
  ScriptedDialogs dialogs{&log};
  // The machine's registry behind its power line, noting writes in the log.
  CuttableRegistry registry;
  DriveRig rig;

  // The real presenter as the main window, played as script says (with the
  // system's code page as the window opens it); what it showed goes to window.
  void OpenPresenterWindow(const WindowScript& script = WindowScript{});
  WindowOutcome window;

  // Builds the process (the machine's drives attached, transports, bus,
  // application) on first use.
  UpdateApp& App();
  DriveBus& Bus();
  // RunStartup then OnExit, as the framework does, with the worker watch in
  // between; returns what RunStartup returned.
  bool Run();
  int exitCode = -1;

  // Position of the first log entry starting with prefix after Run began, or -1.
  int Find(const std::string& prefix) const;
  int Count(const std::string& prefix) const;
  // Message boxes of the run (the transports' own at construction excluded).
  std::vector<MessageBoxRecord> Messages() const;
  std::vector<std::string> MessageTexts() const;
  // The log entries since Run began.
  std::vector<std::string> RunLog() const;

 private:
  Machine& machine_;
  std::unique_ptr<UpdateApp> app_;
  std::size_t runStart_ = 0;
  std::size_t messageStart_ = 0;
};

}  // namespace fwu::sim

// The whole-program test machine: one computer whose registry (seeded with a
// system fixture) and drive survive restarts and power cuts, and the starts
// of the program on it. Each start is one process built as the program builds
// itself: the scripted system and dialogs, both transports over the machine's
// drive, the DriveBus, the UpdateApp and, as its main window, the real
// UpdatePresenter over the RecordingView, whose download worker runs on a
// host thread in lock-step with the window's timer (sim/WorkerClock.h).
//
// The machine's power line counts every registry write and drive command of
// every start; a test arms it to cut the power at one of them or to fail one
// write alone. A start also watches the download worker: a registry write, a
// restart request or the exit step while the worker is still running is
// recorded as a violation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "sim/MemoryRegistry.h"
#include "sim/PowerCut.h"
#include "sim/SystemFixtures.h"
#include "sim/VirtualDrive.h"

namespace fwu::sim {

enum class Family { Win9x, Nt };

const char* FamilyName(Family family);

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

class Machine {
 public:
  explicit Machine(Family family);
  Machine(Family family, SystemFixture fixture);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Family family;
  MemoryRegistry registry;
  PowerLine power;
  VirtualDrive drive;
  bool driveAttached = true;  // false: the drive has been taken out

  // One start of the program as the next logon or the user would start it.
  StartOutcome Start(const StartScript& script = StartScript{});
  StartOutcome Start(const RestartScript& restart);
  // The system comes back up: after a clean restart (or a log-off) with
  // every hive written, after a power cut with what was on disk (the same
  // unless the registry flushes lazily). No handle of an old process
  // survives and the drive goes through a power cycle.
  void Restart();

  std::string Hklm() const { return registry.Dump(kHkeyLocalMachine); }
  std::string Hkcu() const { return registry.Dump(kHkeyCurrentUser); }
};

}  // namespace fwu::sim

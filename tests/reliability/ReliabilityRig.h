// The machine of the reliability tests: one registry seeded with a system
// fixture and one supported drive, both surviving restarts and power cuts,
// and the starts of the program on it. Each start is one process: scripted
// system and dialogs (the user accepts everything), both transports over the
// machine's drive, the DriveBus, the UpdateApp and, as its main window, the
// real UpdatePresenter, which presses Start Update and lets the download
// worker run to its end on a host thread.
//
// The machine's power line counts every registry write and drive command of
// every start; a test arms it to cut at one of them. A start also watches the
// download worker: a registry write, a restart request or the exit step while
// the worker may still be writing to the drive is recorded as a violation.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sim/MemoryRegistry.h"
#include "sim/PowerCut.h"
#include "sim/ScriptedDialogs.h"
#include "sim/ScriptedSystem.h"
#include "sim/SystemFixtures.h"
#include "sim/VirtualDrive.h"

namespace fwu::reliability {

enum class Flavour { Win9x, Nt };

const char* FlavourName(Flavour flavour);

// The program's names on every machine here.
inline constexpr char kModulePath[] = "C:\\TOOLS\\QK4410UPD.exe";
inline constexpr char kExeName[] = "QK4410UPD";
inline constexpr char kProfilePath[] = "Software\\Vantrix_ODD\\QK4410UPD";
inline constexpr char kCompanyPath[] = "Software\\Vantrix_ODD";
inline constexpr char kRunPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\run";
inline constexpr char kMarkerPath[] = "Software\\VANTRIX_ODD_VOVARE";

// How a start asks for its restart, for the refused-restart tests.
struct RestartScript {
  int lookupPrivilegeResult = 1;
  int adjustPrivilegesResult = 1;
  int exitWindowsResult = 1;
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
  // ended while the download worker could still be writing to the drive.
  std::vector<std::string> violations;
  std::size_t openKeysAfter = 0;  // registry handles the start left open
};

class Machine {
 public:
  explicit Machine(Flavour flavour);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  Flavour flavour;
  MemoryRegistry registry;
  sim::PowerLine power;
  sim::VirtualDrive drive;

  // One start of the program as the next logon or the user would start it.
  StartOutcome Start(const RestartScript& restart = RestartScript{});
  // The system comes back up (after a restart or a power cut): no handle of
  // an old process survives and the drive goes through a power cycle.
  void Restart();

  std::string Hklm() const { return registry.Dump(kHkeyLocalMachine); }
  std::string Hkcu() const { return registry.Dump(kHkeyCurrentUser); }
};

// Setting values (HKEY_LOCAL_MACHINE) of a dump, keyed by key path and value
// name in upper case (registry names ignore case); each maps to its line.
std::map<std::string, std::string> ValuesOf(const std::string& dump);

// The values of `before` that `now` holds differently or not at all, and
// that no journal entry of the machine would put back to their old value:
// each a lost setting. Values `now` holds that `before` lacked are reported
// too. Keys without values (the restart marker) do not count.
std::vector<std::string> UnrecoverableSettings(const Machine& machine, const std::string& before);

}  // namespace fwu::reliability

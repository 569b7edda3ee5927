// The roads of the two-start update as users and systems take them: the
// uncut reference road, a second settings road, a restore without restart,
// the key removal after a partial restore, a refused restart, a declined
// agreement or reboot notice, a drive that fails once after the settings
// restart, other programs' keys under the company key (on a machine with a
// second drive of the model that another firmware line makes no target and
// settings stored in other forms), a DMA setting written with a leading
// zero, and the Japanese start-up. Each is a short
// script of starts; after it the user accepts everything, and every start
// that asks for a restart gets one.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "sim/SettingsCheck.h"

namespace fwu::test {

using sim::Family;
using sim::Machine;
using sim::StartOutcome;
using sim::StartScript;

// One start of a road as the user plays it.
struct Turn {
  StartScript script;
  // The user logs off and on before this start although nobody restarted.
  bool logOnFirst = false;
  // Another program puts its key under Software\Vantrix_ODD before this start.
  bool foreignKeyArrives = false;
  // What else changes on the machine before this start; may be null.
  void (*before)(Machine& machine) = nullptr;
};

struct RoadCase {
  const char* name;
  bool ntOnly;
  int codePage;
  void (*prepare)(Machine& machine);  // the machine before the first start; may be null
  std::vector<Turn> turns;            // the scripted starts, then the user accepts everything
  int rebootNotices;                  // settings restarts of the road run without faults
  // A system value (key path, value name) that must have left its first
  // form whenever the main window opens; null: none.
  const char* unsafePath = nullptr;
  const char* unsafeName = nullptr;
  // Swept on Windows 7 too, where the resume entry is a RunOnce value.
  bool onWindows7 = false;
  // The sweep also fails every registry read of the road in turn. Set on the
  // roads that between them take every path of the start-up once: the
  // settings road on a clean and on a journalled profile, the resumed update
  // with its restore and removals, the start that finds no target with a
  // cycle to end, the retry of a kept entry, the drive that fails once, the
  // removal beside another program's key. The other roads take the same
  // paths with other answers of the user or the system (a decline, a refused
  // restart, the code page, a key that arrives between two starts, the text
  // of one setting).
  bool failingReads = false;
};

const std::vector<RoadCase>& Roads();

// Where a road stands: the starts so far and how far its script got.
struct RoadRun {
  std::vector<StartOutcome> starts;
  std::vector<std::size_t> stepsAfter;  // the power line's count after each start
  std::size_t nextTurn = 0;
  bool foreignKeyAdded = false;
  bool ended = false;  // a start ended without asking for a restart, the script done
};

// Runs the road's starts from run->nextTurn on, at most maxStarts of them.
// With stopAtCut the road ends with the start in which the power went.
void RunRoad(Machine& machine, const RoadCase& road, int maxStarts, bool stopAtCut, RoadRun* run);

// The user's expectation of HKEY_CURRENT_USER at the end: as before the
// update, plus the keys other programs added meanwhile.
std::string ExpectedHkcu(Family family, const std::string& originalHkcu, bool foreignKeyAdded);

// What every start after the road says: the firmware is current, or, once
// the drive has been taken out, that no drive of the model is there.
std::string LastWordText(bool driveAttached, bool japanese);

// The key another program keeps under the company key.
inline constexpr char kForeignPath[] = "Software\\Vantrix_ODD\\OtherTool";

}  // namespace fwu::test

// The crash-point sweep: the whole two-start update (settings road and
// restart, resumed update road with the download, restore and restart, and
// the start after it) is cut at every registry write and every drive command
// in turn, on a 9x and on an NT machine. After each cut the machine comes
// back up and the program is started again, with the user accepting
// everything, until a start ends without asking for a restart.
//
// For every cut point: right after the cut every system setting is either
// unchanged or journalled with its old value; at the end every setting is
// back, the per-user keys, the resume entry and the restart marker are gone
// (so the journal and "Changed" went together), the drive carries the new
// firmware and was flashed once, the start after that ends at once with "the
// firmware is current", and no start wrote to the registry, asked for a
// restart or ended while the download worker could still be writing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/AppTexts.h"
#include "sim/RegText.h"
#include "tests/reliability/ReliabilityRig.h"
#include "tests/reliability/Summary.h"

namespace fwu::reliability {
namespace {

constexpr int kRoadStarts = 6;      // three starts make the whole road
constexpr int kRecoveryStarts = 8;  // more would mean the program keeps restarting
constexpr std::size_t kReportedProblems = 12;
constexpr std::uint8_t kSendDiagnostic = 0x1D;

struct Road {
  std::vector<StartOutcome> starts;
  bool ended = false;  // a start ended without asking for a restart
};

// Starts the program, and again after every restart it asks for. With
// stopAtCut the road ends with the start in which the power went.
Road RunRoad(Machine& machine, int maxStarts, bool stopAtCut) {
  Road road;
  for (int i = 0; i < maxStarts; ++i) {
    road.starts.push_back(machine.Start());
    if (stopAtCut && machine.power.Cut()) return road;
    if (!road.starts.back().restartRequested) {
      road.ended = true;
      return road;
    }
    machine.Restart();
  }
  return road;
}

// What the program may leave in the user's hive after a cut, besides
// nothing at all. Both hold no setting and strand nobody:
//   EmptyCompanyKey: "Software\Vantrix_ODD" without anything in it. A cut
//     after the profile access created it makes the next start believe that
//     another program made it, so the end of the update keeps it.
//   InterruptedEntries: the profile key with journal entries that a cut left
//     without all four values. Their settings were never changed (a setting
//     changes only once its entry is complete), and the restore keeps entries
//     it cannot read, so they stay with the profile key.
enum class Litter { None, EmptyCompanyKey, InterruptedEntries, Other };

bool EntryComplete(const MemoryRegistry& registry, const std::string& entry) {
  for (const char* name : {"SubKey_Name", "Value_Name", "Value_Type", "Value"}) {
    if (!registry.GetValue(kHkeyCurrentUser, entry, name)) return false;
  }
  return true;
}

Litter LitterOf(const Machine& machine, const std::string& originalHkcu) {
  MemoryRegistry rest(machine.registry.Flavour());
  (void)ApplyRegText(rest, machine.Hkcu());
  (void)rest.RemoveKey(kHkeyCurrentUser, kCompanyPath);
  if (rest.Dump(kHkeyCurrentUser) != originalHkcu) return Litter::Other;
  const MemoryRegistry& r = machine.registry;
  if (!r.KeyExists(kHkeyCurrentUser, kCompanyPath)) return Litter::None;
  const std::vector<std::string> below = r.SubKeyNames(kHkeyCurrentUser, kCompanyPath);
  if (below.empty()) {
    return r.Dump(kHkeyCurrentUser, kCompanyPath) ==
                   "[HKEY_CURRENT_USER\\" + std::string(kCompanyPath) + "]\n\n"
               ? Litter::EmptyCompanyKey
               : Litter::Other;
  }
  if (below != std::vector<std::string>{kExeName}) return Litter::Other;
  if (r.SubKeyNames(kHkeyCurrentUser, kProfilePath) != std::vector<std::string>{"Change"}) {
    return Litter::Other;
  }
  const std::string change = std::string(kProfilePath) + "\\Change";
  const std::vector<std::string> entries = r.SubKeyNames(kHkeyCurrentUser, change);
  if (entries.empty()) return Litter::Other;
  for (const std::string& entry : entries) {
    if (EntryComplete(r, change + "\\" + entry)) return Litter::Other;
  }
  return Litter::InterruptedEntries;
}

enum class DriveAtCut { Untouched, InsideDownload, Updated };

DriveAtCut DriveStateOf(const sim::VirtualDrive& drive) {
  if (drive.FlashCount() > 0) return DriveAtCut::Updated;
  if (drive.CountLogged(kSendDiagnostic, 0xF0) > 0) return DriveAtCut::InsideDownload;
  return DriveAtCut::Untouched;
}

struct SweepFigures {
  std::size_t tried = 0;
  std::size_t lost = 0;    // cut points after which a setting was or stayed lost
  std::size_t failed = 0;  // cut points with any problem, lost settings included
  std::size_t untouched = 0;
  std::size_t insideDownload = 0;
  std::size_t updated = 0;
  std::size_t emptyCompanyKey = 0;
  std::size_t interruptedEntries = 0;
  std::vector<std::string> problems;
};

void Note(SweepFigures* figures, const std::string& problem) {
  if (figures->problems.size() < kReportedProblems) figures->problems.push_back(problem);
}

// The road on one flavour, cut at every step; returns the figures.
SweepFigures Sweep(Flavour flavour) {
  SweepFigures figures;
  Machine reference(flavour);
  const std::string originalHklm = reference.Hklm();
  const std::string originalHkcu = reference.Hkcu();
  const Road whole = RunRoad(reference, kRoadStarts, false);
  const std::size_t steps = reference.power.Steps();
  EXPECT_TRUE(whole.ended);
  EXPECT_EQ(whole.starts.size(), 3u) << "settings road, update road, the start after it";
  EXPECT_EQ(reference.drive.FlashCount(), 1u);
  EXPECT_EQ(reference.Hklm(), originalHklm);
  EXPECT_EQ(reference.Hkcu(), originalHkcu);
  EXPECT_GT(steps, 50u) << "the road makes registry writes and drive commands";

  const std::string current = AppMessageText(AppMessage::FirmwareCurrent, false);
  for (std::size_t step = 1; step <= steps; ++step) {
    ++figures.tried;
    Machine machine(flavour);
    machine.power.CutAt(step);
    const Road cut = RunRoad(machine, kRoadStarts, true);
    const std::string where = std::string(FlavourName(flavour)) + " " + machine.power.CutStep() +
                              " (start " + std::to_string(cut.starts.size()) + ")";
    std::vector<std::string> problems;
    bool lost = false;
    if (!machine.power.Cut()) problems.push_back("the road ended before the cut");

    for (const std::string& setting : UnrecoverableSettings(machine, originalHklm)) {
      lost = true;
      problems.push_back("at the cut, not journalled: " + setting);
    }
    switch (DriveStateOf(machine.drive)) {
      case DriveAtCut::Untouched:
        ++figures.untouched;
        break;
      case DriveAtCut::InsideDownload:
        ++figures.insideDownload;
        break;
      case DriveAtCut::Updated:
        ++figures.updated;
        break;
    }

    machine.Restart();
    machine.power.Restore();
    const Road recovery = RunRoad(machine, kRecoveryStarts, false);
    if (!recovery.ended) problems.push_back("the starts after the cut never stop restarting");
    for (const std::string& setting : UnrecoverableSettings(machine, originalHklm)) {
      lost = true;
      problems.push_back("at the end, not restored: " + setting);
    }
    if (machine.Hklm() != originalHklm) {
      if (!lost) problems.push_back("system keys differ at the end");
      lost = true;
    }
    switch (LitterOf(machine, originalHkcu)) {
      case Litter::None:
        break;
      case Litter::EmptyCompanyKey:
        ++figures.emptyCompanyKey;
        break;
      case Litter::InterruptedEntries:
        ++figures.interruptedEntries;
        break;
      case Litter::Other:
        problems.push_back("per-user keys differ at the end:\n" + machine.Hkcu());
        break;
    }
    if (machine.drive.FlashCount() != 1u) {
      problems.push_back("drive flashed " + std::to_string(machine.drive.FlashCount()) + " times");
    }
    for (const Road* road : {&cut, &recovery}) {
      for (const StartOutcome& start : road->starts) {
        for (const std::string& v : start.violations) problems.push_back(v);
      }
    }
    for (const StartOutcome& start : recovery.starts) {
      if (start.openKeysAfter != 0) problems.push_back("registry keys left open");
    }

    // The start after all that goes straight through.
    machine.Restart();
    const std::string hklm = machine.Hklm();
    const std::string hkcu = machine.Hkcu();
    const StartOutcome next = machine.Start();
    if (next.messages != std::vector<std::string>{current} || !next.dialogs.empty() ||
        next.restartCalls != 0 || machine.Hklm() != hklm || machine.Hkcu() != hkcu) {
      problems.push_back("the next start does not end with the firmware current");
    }

    if (lost) ++figures.lost;
    if (!problems.empty()) {
      ++figures.failed;
      std::string text = where + ":";
      for (const std::string& p : problems) text += "\n  " + p;
      Note(&figures, text);
    }
  }
  return figures;
}

TEST(CrashSweep, EveryCutOfTheTwoStartRoadLosesNothingAndStrandsNobody) {
  SweepFigures total;
  std::string perFlavour;
  for (Flavour flavour : {Flavour::Win9x, Flavour::Nt}) {
    SCOPED_TRACE(FlavourName(flavour));
    const SweepFigures f = Sweep(flavour);
    total.tried += f.tried;
    total.lost += f.lost;
    total.failed += f.failed;
    total.emptyCompanyKey += f.emptyCompanyKey;
    total.interruptedEntries += f.interruptedEntries;
    char part[160];
    std::snprintf(part, sizeof part,
                  "%s%s %zu (drive untouched %zu, inside the download %zu, updated %zu)",
                  perFlavour.empty() ? "" : "; ", FlavourName(flavour), f.tried, f.untouched,
                  f.insideDownload, f.updated);
    perFlavour += part;
    for (const std::string& p : f.problems) ADD_FAILURE() << p;
    EXPECT_EQ(f.failed, 0u) << FlavourName(flavour) << ": " << f.failed << " of " << f.tried
                            << " cut points went wrong (the first " << f.problems.size()
                            << " are listed above)";
  }
  char line[640];
  std::snprintf(line, sizeof line,
                "crash points: %zu tried, %zu lost, %zu failed; left behind: an empty "
                "Software\\Vantrix_ODD %zu, interrupted journal entries %zu [%s]",
                total.tried, total.lost, total.failed, total.emptyCompanyKey,
                total.interruptedEntries, perFlavour.c_str());
  Summarise("crash_points", line);
}

}  // namespace
}  // namespace fwu::reliability

// The crash-point sweep. Every road of the two-start update (tests/
// reliability/Roads.h) runs once without faults; then, on a fresh machine
// each time, it is cut at every registry write and every drive command in
// turn, and separately made to fail at every registry write alone (the call
// fails, the program goes on), on the roads marked for it at every registry
// read alone, and cut at every registry write with a
// registry that writes its hives lazily: a cut keeps, per hive, only what was
// flushed or written by a clean restart, and the system's own lazy writer may
// have put any hive on disk just before: once the system hives, once the
// user's. After each cut the machine comes back up and the program is
// started again, with the user accepting everything, until a start ends
// without asking for a restart; on every road the first start of each such
// recovery, after a cut at a registry write or a drive command, is itself cut
// at every registry write it makes (double faults). Each road, family and kind of fault is a
// test case of its own; the summary line adds up the cases that ran.
//
// For every fault: right after a cut every system setting is either unchanged
// or journalled so that the program's restore puts its old value back. Then
// the user logs on and starts the program until a start changes nothing
// (what a kept entry or cycle leaves is finished at a later logon); that
// start just says the road's last word, and
// by then every setting is back, the per-user keys, the resume entry and the
// restart marker are gone, nothing interrupted is left, other programs' keys
// are all there, and the drive was flashed once (none when it was taken out).
// No main window opened while the road's unsafe value was as it was, and no
// start wrote to the registry, asked for a restart or ended while the
// download worker was running.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "sim/RegText.h"
#include "tests/reliability/Roads.h"
#include "tests/reliability/Summary.h"

namespace fwu::test {
namespace {

using sim::kCompanyPath;
using sim::kExeName;
using sim::kProfilePath;
using sim::Platform;
using sim::Setup;
using sim::UnrecoverableSettings;

constexpr int kRoadStarts = 8;      // the longest road makes five starts
constexpr int kRecoveryStarts = 8;  // more would mean the program keeps restarting
constexpr int kSettleStarts = 3;    // logons after the road until nothing changes
constexpr std::size_t kReportedProblems = 3;  // per road and family
constexpr std::uint8_t kSendDiagnostic = 0x1D;
constexpr char kDriveCommand[] = "drive command";

// What the program may leave in the user's hive, besides nothing at all:
//   EmptyCompanyKey: "Software\Vantrix_ODD" without anything of ours in it.
//     Left only by a fault at a step after which no profile tells who made
//     the company key (RecordMayBeMissing): the end of the update then keeps
//     it as another program's. It holds no setting and strands nobody.
//   InterruptedEntries: the profile key with journal entries that a cut left
//     without all four values. Counted when the recovery leaves them; the
//     start after the recovery must not find them any more.
enum class Litter { None, EmptyCompanyKey, InterruptedEntries, Other };

// The steps after which no profile can tell who made Software\Vantrix_ODD:
// the company key made and the profile key not yet (its creation cut short
// or failed), the profile key made and the record not yet, the creation of
// the company key failing in the record's own write (a later access of the
// profile makes it without the record), and on NT the deletion of the
// company key once the profile has gone.
bool RecordMayBeMissing(const std::string& step) {
  return step == std::string("create key ") + kExeName || step == "set value Vantrix_ODD_Add" ||
         step == "create key Vantrix_ODD" || step == "delete key Vantrix_ODD";
}

// The reads whose failure may keep an empty company key this program made:
// the opens by which the settings road writes the record (a failed write of
// it), the opens and the read by which a start reads it with the cycle's
// state (a record that does not read counts as missing), and the reads by
// which the removal makes sure the company key holds nothing but the
// profile (one it cannot make keeps the key, never removes it on a guess).
bool CompanyKeyMayStayAfter(const std::string& read) {
  return read == "open key Software" || read == std::string("open key ") + kCompanyPath ||
         read == std::string("open key ") + kProfilePath ||
         read == std::string("open key ") + kExeName || read == "query key (default)" ||
         read == "query value Vantrix_ODD_Add";
}

bool EntryComplete(const MemoryRegistry& registry, const std::string& entry) {
  for (const char* name : {"SubKey_Name", "Value_Name", "Value_Type", "Value"}) {
    if (!registry.GetValue(kHkeyCurrentUser, entry, name)) return false;
  }
  return true;
}

Litter LitterOf(const Machine& machine, const std::string& expectedHkcu) {
  const MemoryRegistry& r = machine.registry;
  if (machine.Hkcu() == expectedHkcu) return Litter::None;
  // Everything but our profile and the company key as the user expects it?
  MemoryRegistry rest(r.Flavour());
  (void)ApplyRegText(rest, machine.Hkcu());
  (void)rest.RemoveKey(kHkeyCurrentUser, kProfilePath);
  MemoryRegistry expected(r.Flavour());
  (void)ApplyRegText(expected, expectedHkcu);
  if (!expected.KeyExists(kHkeyCurrentUser, kCompanyPath)) {
    if (!rest.SubKeyNames(kHkeyCurrentUser, kCompanyPath).empty()) return Litter::Other;
    (void)rest.RemoveKey(kHkeyCurrentUser, kCompanyPath);
  }
  if (rest.Dump(kHkeyCurrentUser) != expectedHkcu) return Litter::Other;
  if (!r.KeyExists(kHkeyCurrentUser, kProfilePath)) return Litter::EmptyCompanyKey;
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

enum class DriveAtFault { Untouched, InsideDownload, Updated };

DriveAtFault DriveStateOf(const sim::VirtualDrive& drive) {
  if (drive.FlashCount() > 0) return DriveAtFault::Updated;
  if (drive.CountLogged(kSendDiagnostic, 0xF0) > 0) return DriveAtFault::InsideDownload;
  return DriveAtFault::Untouched;
}

enum class FaultKind { Cut, FailingWrite, FailingRead, DoubleCut, LazyCut };

const char* KindName(FaultKind kind) {
  switch (kind) {
    case FaultKind::Cut:
      return "cut";
    case FaultKind::FailingWrite:
      return "failing write";
    case FaultKind::FailingRead:
      return "failing read";
    case FaultKind::DoubleCut:
      return "double cut";
    case FaultKind::LazyCut:
      return "lazy-flush cut";
  }
  return "";
}

// One fault plan: a first cut or a failing write at step, and for a double
// fault a second cut at step `second` of the recovery from the first.
// For a lazy-flush cut: the hives the system's lazy writer wrote just before.
enum class LazyWriter { SystemHives, UserHive };

struct Plan {
  FaultKind kind;
  std::size_t step;
  std::size_t second = 0;
  LazyWriter writer = LazyWriter::SystemHives;
};

struct Figures {
  std::size_t cuts = 0;
  std::size_t failingWrites = 0;
  std::size_t failingReads = 0;
  std::size_t doubleFaults = 0;
  std::size_t lazyFlush = 0;
  std::size_t lost = 0;    // faults after which a setting was or stayed lost
  std::size_t failed = 0;  // faults with any problem, lost settings included
  std::size_t untouched = 0;
  std::size_t insideDownload = 0;
  std::size_t updated = 0;
  std::size_t emptyCompanyKey = 0;
  std::size_t interruptedEntries = 0;
  std::vector<std::string> problems;       // the first few, in full
  std::map<std::string, std::size_t> kinds;  // faults per kind of problem

  std::size_t Tried() const {
    return cuts + failingWrites + failingReads + doubleFaults + lazyFlush;
  }
  void Add(const Figures& f) {
    cuts += f.cuts;
    failingWrites += f.failingWrites;
    failingReads += f.failingReads;
    doubleFaults += f.doubleFaults;
    lazyFlush += f.lazyFlush;
    lost += f.lost;
    failed += f.failed;
    untouched += f.untouched;
    insideDownload += f.insideDownload;
    updated += f.updated;
    emptyCompanyKey += f.emptyCompanyKey;
    interruptedEntries += f.interruptedEntries;
    problems.insert(problems.end(), f.problems.begin(), f.problems.end());
    for (const auto& [kind, n] : f.kinds) kinds[kind] += n;
  }
};

// The machines swept: Windows 98 SE and XP on every road, and Windows 7,
// whose resume entry is a RunOnce value, on the roads marked for it (the
// reference road: every write, claim and removal of that entry faulted).
constexpr Platform kSweptMachines[] = {Platform::Win98, Platform::WinXp, Platform::Win7};

const char* MachineName(Platform platform) {
  switch (platform) {
    case Platform::Win98:
      return "9x";
    case Platform::Win7:
      return "NT6";
    default:
      return "NT";
  }
}

class RoadSweep {
 public:
  RoadSweep(const RoadCase& road, Platform platform)
      : road_(road), platform_(platform), family_(sim::IsNt(platform) ? Family::Nt : Family::Win9x) {
    Machine machine(platform_, Setup::Standard);
    Prepare(machine);
    originalHklm_ = machine.Hklm();
    originalHkcu_ = machine.Hkcu();
    if (road.unsafePath != nullptr) {
      unsafe_ = machine.registry.GetValue(kHkeyLocalMachine, road.unsafePath, road.unsafeName);
    }
  }

  // The road without faults: the steps to fault, and with check, whether it
  // does what it must (its problems are recorded like a fault's).
  const std::vector<std::string>& Reference(bool check) {
    Machine machine(platform_, Setup::Standard);
    Prepare(machine);
    RoadRun run;
    RunRoad(machine, road_, kRoadStarts, false, &run);
    std::vector<std::string> problems;
    int notices = 0;
    for (const StartOutcome& start : run.starts) notices += start.Count("notice reboot");
    if (notices != road_.rebootNotices) {
      problems.push_back(std::to_string(notices) + " settings restarts asked, " +
                         std::to_string(road_.rebootNotices) + " expected");
    }
    trace_ = machine.power.Trace();
    reads_ = machine.power.Reads();
    if (!check) return trace_;
    (void)CheckEnd(machine, run, false, &problems, nullptr);  // a loss is a problem like any
    Record(Name() + " without faults", problems, false, "no fault");
    return trace_;
  }

  // The steps of the first start after a cut at step: the one that recovers
  // from it, where a double fault puts its second cut.
  std::vector<std::string> RecoverySteps(std::size_t step) const {
    Machine machine(platform_, Setup::Standard);
    Prepare(machine);
    machine.power.CutAt(step);
    RoadRun road;
    RunRoad(machine, road_, kRoadStarts, true, &road);
    machine.Restart();
    machine.power.Restore();
    RoadRun recovery;
    recovery.nextTurn = road_.turns.size();  // the user now accepts everything
    RunRoad(machine, road_, 1, false, &recovery);
    std::vector<std::string> steps = machine.power.Trace();
    if (!recovery.stepsAfter.empty()) steps.resize(recovery.stepsAfter.front());
    return steps;
  }

  void Run(const Plan& plan) {
    Machine machine(platform_, Setup::Standard);
    Prepare(machine);
    std::vector<std::string> problems;
    bool lost = false;
    RoadRun road;
    std::string secondStep;  // the name of the step the recovery was cut at
    std::string failedRead;  // the name of the read that failed
    if (plan.kind == FaultKind::LazyCut) machine.registry.SetLazyFlush(true);
    if (plan.kind == FaultKind::FailingWrite || plan.kind == FaultKind::FailingRead) {
      if (plan.kind == FaultKind::FailingWrite) {
        machine.power.FailAt(plan.step);
      } else {
        machine.power.FailReadAt(plan.step);
      }
      RunRoad(machine, road_, kRoadStarts, false, &road);
      if (!road.ended) problems.push_back("the road never stops restarting");
      failedRead = machine.power.FailedRead();
    } else {
      machine.power.CutAt(plan.step);
      RunRoad(machine, road_, kRoadStarts, true, &road);
      if (!machine.power.Cut()) problems.push_back("the road ended before the cut");
      if (plan.kind == FaultKind::LazyCut) {
        // Nothing changed since the cut: the live state is the one before it.
        if (plan.writer == LazyWriter::UserHive) {
          machine.registry.LazyWrite(kHkeyCurrentUser);
        } else {
          machine.registry.LazyWrite(kHkeyLocalMachine, "SYSTEM");
          machine.registry.LazyWrite(kHkeyLocalMachine, "SOFTWARE");
        }
      }
      CountDrive(machine);
      machine.Restart();  // what reached the disk is what the machine has now
      lost |= LostAt(machine, "at the cut", &problems);
      machine.power.Restore();
      if (plan.kind == FaultKind::DoubleCut) {
        machine.power.CutAt(plan.second);
        RoadRun recovery;
        RunRoad(machine, road_, kRecoveryStarts, true, &recovery);
        Keep(recovery, &road);
        if (machine.power.Cut()) {
          secondStep = machine.power.Trace().at(plan.second - 1);
        } else {
          problems.push_back("the recovery ended before the second cut");
        }
        machine.Restart();
        lost |= LostAt(machine, "at the second cut", &problems);
        machine.power.Restore();
      }
      RoadRun recovery;
      recovery.nextTurn = road_.turns.size();  // the user now accepts everything
      RunRoad(machine, road_, kRecoveryStarts, false, &recovery);
      if (!recovery.ended) problems.push_back("the starts after the cut never stop restarting");
      Keep(recovery, &road);
    }
    const bool recordMayBeMissing =
        (plan.kind == FaultKind::FailingRead ? CompanyKeyMayStayAfter(failedRead)
                                             : RecordMayBeMissing(trace_.at(plan.step - 1))) ||
        RecordMayBeMissing(secondStep);
    lost |= CheckEnd(machine, road, recordMayBeMissing, &problems, &figures_);
    std::string where = Name() + " " + Describe(plan, secondStep, failedRead);
    Count(plan);
    Record(where, problems, lost, KindName(plan.kind));
  }

  const Figures& Result() const { return figures_; }
  std::size_t Reads() const { return reads_; }
  std::string Name() const { return std::string(MachineName(platform_)) + " " + road_.name; }

 private:
  void Prepare(Machine& machine) const {
    if (road_.prepare != nullptr) road_.prepare(machine);
  }

  static void Keep(const RoadRun& from, RoadRun* into) {
    into->starts.insert(into->starts.end(), from.starts.begin(), from.starts.end());
    into->foreignKeyAdded |= from.foreignKeyAdded;
  }

  bool LostAt(const Machine& machine, const std::string& when, std::vector<std::string>* problems) {
    bool lost = false;
    for (const std::string& setting : UnrecoverableSettings(machine, originalHklm_)) {
      lost = true;
      problems->push_back(when + ", not journalled: " + setting);
    }
    return lost;
  }

  void CountDrive(const Machine& machine) {
    switch (DriveStateOf(machine.drive)) {
      case DriveAtFault::Untouched:
        ++figures_.untouched;
        break;
      case DriveAtFault::InsideDownload:
        ++figures_.insideDownload;
        break;
      case DriveAtFault::Updated:
        ++figures_.updated;
        break;
    }
  }

  // The starts after the road: what a kept journal entry or a kept cycle
  // leaves is finished at a later logon, so the user logs on and the
  // program starts again until a start changes nothing and asks for no
  // restart. Returns that start, or null when the starts never settle.
  const StartOutcome* Settle(Machine& machine, RoadRun* run) const {
    for (int i = 0; i < kSettleStarts; ++i) {
      machine.Restart();
      const std::string hklm = machine.Hklm();
      const std::string hkcu = machine.Hkcu();
      StartScript script;
      script.codePage = road_.codePage;
      run->starts.push_back(machine.Start(script));
      const StartOutcome& start = run->starts.back();
      if (!start.restartRequested && machine.Hklm() == hklm && machine.Hkcu() == hkcu) {
        return &start;
      }
    }
    return nullptr;
  }

  // The state once the starts have settled; true when a setting was lost.
  // recordMayBeMissing: a fault came at a step after which no profile can
  // tell who made the company key. figures: where litter is counted, or null.
  bool CheckEnd(Machine& machine, RoadRun& run, bool recordMayBeMissing,
                std::vector<std::string>* problems, Figures* figures) {
    const StartOutcome* settled = Settle(machine, &run);
    if (settled == nullptr) {
      problems->push_back("the starts after the road never settle");
    } else {
      // The start that changed nothing just says its last word.
      const std::string word = LastWordText(machine.driveAttached, road_.codePage == 932);
      if (settled->messages != std::vector<std::string>{word} || !settled->dialogs.empty() ||
          settled->restartCalls != 0) {
        std::string said;
        for (const std::string& m : settled->messages) said += " \"" + m + "\"";
        for (const std::string& d : settled->dialogs) said += " [" + d + "]";
        problems->push_back("the settled start does not just end with its last word:" + said);
      }
    }
    const bool lost = LostAt(machine, "at the end", problems);
    // Every value is back but the keys differ: the restart marker was left.
    if (!lost && machine.Hklm() != originalHklm_) {
      problems->push_back("system keys differ at the end:\n" + machine.Hklm());
    }
    const std::string expectedHkcu = ExpectedHkcu(family_, originalHkcu_, run.foreignKeyAdded);
    switch (LitterOf(machine, expectedHkcu)) {
      case Litter::None:
        break;
      case Litter::EmptyCompanyKey:
        if (figures != nullptr) ++figures->emptyCompanyKey;
        if (!recordMayBeMissing) {
          problems->push_back("an empty Software\\Vantrix_ODD left behind, though the profile "
                              "had recorded who made it");
        }
        break;
      case Litter::InterruptedEntries:
        if (figures != nullptr) ++figures->interruptedEntries;
        problems->push_back("interrupted journal entries left behind");
        break;
      case Litter::Other:
        problems->push_back("per-user keys differ at the end:\n" + machine.Hkcu());
        break;
    }
    // A road that took the drive out before its download flashes nothing.
    const unsigned flashes = machine.driveAttached ? 1u : 0u;
    if (machine.drive.FlashCount() != flashes) {
      problems->push_back("drive flashed " + std::to_string(machine.drive.FlashCount()) + " times");
    }
    for (const StartOutcome& start : run.starts) {
      for (const std::string& v : start.violations) problems->push_back(v);
      if (start.openKeysAfter != 0) problems->push_back("registry keys left open");
      if (start.windowOpened && unsafe_) {
        MemoryRegistry atWindow(machine.registry.Flavour());
        (void)ApplyRegText(atWindow, start.hklmAtWindow);
        const std::optional<RegValue> v =
            atWindow.GetValue(kHkeyLocalMachine, road_.unsafePath, road_.unsafeName);
        if (v && v->type == unsafe_->type && v->data == unsafe_->data) {
          problems->push_back(std::string("the main window opened with ") + road_.unsafeName +
                              " as it was");
        }
      }
    }
    return lost;
  }

  std::string Describe(const Plan& plan, const std::string& secondStep,
                       const std::string& failedRead) const {
    switch (plan.kind) {
      case FaultKind::Cut:
        return "cut at step " + std::to_string(plan.step) + ": " + trace_.at(plan.step - 1);
      case FaultKind::FailingWrite:
        return "failing write at step " + std::to_string(plan.step) + ": " +
               trace_.at(plan.step - 1);
      case FaultKind::FailingRead:
        return "failing read " + std::to_string(plan.step) + ": " + failedRead;
      case FaultKind::LazyCut:
        return std::string("cut with lazy flush (") +
               (plan.writer == LazyWriter::UserHive ? "user" : "system") +
               " hive written) at step " + std::to_string(plan.step) + ": " +
               trace_.at(plan.step - 1);
      case FaultKind::DoubleCut:
        return "cut at step " + std::to_string(plan.step) + ": " + trace_.at(plan.step - 1) +
               ", then at recovery step " + std::to_string(plan.second) + ": " +
               (secondStep.empty() ? "(never reached)" : secondStep);
    }
    return "";
  }

  void Count(const Plan& plan) {
    switch (plan.kind) {
      case FaultKind::Cut:
        ++figures_.cuts;
        break;
      case FaultKind::FailingWrite:
        ++figures_.failingWrites;
        break;
      case FaultKind::FailingRead:
        ++figures_.failingReads;
        break;
      case FaultKind::DoubleCut:
        ++figures_.doubleFaults;
        break;
      case FaultKind::LazyCut:
        ++figures_.lazyFlush;
        break;
    }
  }

  void Record(const std::string& where, const std::vector<std::string>& problems, bool lost,
              const char* fault) {
    if (lost) ++figures_.lost;
    if (problems.empty()) return;
    ++figures_.failed;
    std::set<std::string> kinds;
    for (const std::string& p : problems) {
      std::string kind = p.substr(0, p.find_first_of(":\n"));
      if (kind.rfind("registry write while", 0) == 0) kind = "registry write while the worker runs";
      kinds.insert(std::string(fault) + ": " + kind);
    }
    for (const std::string& kind : kinds) ++figures_.kinds[kind];
    if (figures_.problems.size() >= kReportedProblems) return;
    std::string text = where + ":";
    for (const std::string& p : problems) text += "\n  " + p;
    figures_.problems.push_back(text);
  }

  std::vector<std::string> trace_;  // the steps of the road without faults
  std::size_t reads_ = 0;           // its registry reads
  const RoadCase& road_;
  Platform platform_;
  Family family_;
  std::string originalHklm_;
  std::string originalHkcu_;
  std::optional<RegValue> unsafe_;  // the road's unsafe value as it was
  Figures figures_;
};

// One case of the sweep: one road on one family with one kind of fault. The
// double faults on every road are some six in seven of the sweep's faults;
// as cases of their own the test runner runs them side by side, and the
// longest (the second settings road's) takes under a minute and a half in
// the sanitizer build on a free core.
struct SweepCase {
  Platform platform;
  std::size_t road;  // in Roads()
  FaultKind kind;
};

std::vector<SweepCase> SweepCases() {
  std::vector<SweepCase> cases;
  for (Platform platform : kSweptMachines) {
    for (std::size_t road = 0; road < Roads().size(); ++road) {
      if (Roads()[road].ntOnly && !sim::IsNt(platform)) continue;
      if (platform == Platform::Win7 && !Roads()[road].onWindows7) continue;
      for (FaultKind kind : {FaultKind::Cut, FaultKind::FailingWrite, FaultKind::FailingRead,
                             FaultKind::LazyCut, FaultKind::DoubleCut}) {
        if (kind == FaultKind::FailingRead && !Roads()[road].failingReads) continue;
        cases.push_back(SweepCase{platform, road, kind});
      }
    }
  }
  return cases;
}

// "9x_reference_Japanese_double_cut": the case's name in the test list.
std::string CaseName(const SweepCase& sweepCase) {
  const std::string name = std::string(MachineName(sweepCase.platform)) + " " +
                           Roads()[sweepCase.road].name + " " + KindName(sweepCase.kind);
  std::string out;
  for (char c : name) {
    const bool word = std::isalnum(static_cast<unsigned char>(c)) != 0;
    if (word) {
      out += c;
    } else if (!out.empty() && out.back() != '_') {
      out += '_';
    }
  }
  return out;
}

std::string ParamName(const ::testing::TestParamInfo<SweepCase>& info) {
  return CaseName(info.param);
}

void PrintTo(const SweepCase& sweepCase, std::ostream* os) { *os << CaseName(sweepCase); }

// Sweeps one road on one family with one kind of fault: every first cut, at
// a registry write or a drive command, gets its double faults, on every road.
Figures SweepRoad(const SweepCase& sweepCase) {
  RoadSweep sweep(Roads()[sweepCase.road], sweepCase.platform);
  // The road without faults is checked once, with its cuts.
  const std::vector<std::string> trace = sweep.Reference(sweepCase.kind == FaultKind::Cut);
  if (sweepCase.kind == FaultKind::FailingRead) {
    for (std::size_t read = 1; read <= sweep.Reads(); ++read) {
      sweep.Run(Plan{FaultKind::FailingRead, read});
    }
    return sweep.Result();
  }
  for (std::size_t step = 1; step <= trace.size(); ++step) {
    if (sweepCase.kind == FaultKind::Cut) {
      sweep.Run(Plan{FaultKind::Cut, step});
      continue;
    }
    if (sweepCase.kind == FaultKind::DoubleCut) {
      const std::vector<std::string> recovery = sweep.RecoverySteps(step);
      for (std::size_t second = 1; second <= recovery.size(); ++second) {
        if (recovery[second - 1] != kDriveCommand) {
          sweep.Run(Plan{FaultKind::DoubleCut, step, second});
        }
      }
      continue;
    }
    // Failing writes and lazy flush come at registry writes. Between two
    // registry writes the hives on disk stay as they are, so a
    // lazily flushing registry adds nothing to a cut at a drive command.
    if (trace[step - 1] == kDriveCommand) continue;
    switch (sweepCase.kind) {
      case FaultKind::FailingWrite:
        sweep.Run(Plan{FaultKind::FailingWrite, step});
        break;
      case FaultKind::LazyCut:
        for (LazyWriter writer : {LazyWriter::SystemHives, LazyWriter::UserHive}) {
          sweep.Run(Plan{FaultKind::LazyCut, step, 0, writer});
        }
        break;
      case FaultKind::Cut:
      case FaultKind::FailingRead:
      case FaultKind::DoubleCut:
        break;
    }
  }
  return sweep.Result();
}

// The figures of the cases that ran, for the one summary line.
std::vector<std::pair<SweepCase, Figures>>& Swept() {
  static std::vector<std::pair<SweepCase, Figures>> swept;
  return swept;
}

// Once every test has run: a line per road and family swept (its problems
// by kind), then the summary line over all the cases that ran.
class SweepSummary : public ::testing::Environment {
 public:
  void TearDown() override {
    if (Swept().empty()) return;
    Figures total;
    std::string perFamily;
    for (Platform platform : kSweptMachines) {
      Figures familyFigures;
      bool swept = false;
      for (std::size_t road = 0; road < Roads().size(); ++road) {
        Figures f;
        bool any = false;
        for (const auto& [sweepCase, figures] : Swept()) {
          if (sweepCase.platform != platform || sweepCase.road != road) continue;
          f.Add(figures);
          any = true;
        }
        if (!any) continue;
        swept = true;
        std::printf("  %s %s: %zu tried, %zu lost, %zu failed\n", MachineName(platform),
                    Roads()[road].name, f.Tried(), f.lost, f.failed);
        for (const auto& [kind, n] : f.kinds) std::printf("      %zu: %s\n", n, kind.c_str());
        familyFigures.Add(f);
      }
      if (!swept) continue;
      char part[200];
      std::snprintf(part, sizeof part,
                    "%s%s %zu (drive untouched %zu, inside the download %zu, updated %zu)",
                    perFamily.empty() ? "" : "; ", MachineName(platform),
                    familyFigures.Tried(), familyFigures.untouched,
                    familyFigures.insideDownload, familyFigures.updated);
      perFamily += part;
      total.Add(familyFigures);
    }
    char line[800];
    std::snprintf(line, sizeof line,
                  "crash points: %zu tried (cuts %zu, failing writes %zu, failing reads %zu, "
                  "double faults %zu, lazy flush %zu), %zu lost, %zu failed; left behind: an "
                  "empty Software\\Vantrix_ODD %zu, interrupted journal entries %zu [%s]",
                  total.Tried(), total.cuts, total.failingWrites, total.failingReads,
                  total.doubleFaults,
                  total.lazyFlush, total.lost, total.failed, total.emptyCompanyKey,
                  total.interruptedEntries, perFamily.c_str());
    Summarise("crash_points", line);
  }
};

[[maybe_unused]] ::testing::Environment* const kSweepSummary =
    ::testing::AddGlobalTestEnvironment(new SweepSummary);

class CrashSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(CrashSweep, EveryFaultLosesNothingAndStrandsNobody) {
  const Figures f = SweepRoad(GetParam());
  Swept().emplace_back(GetParam(), f);
  for (const std::string& p : f.problems) ADD_FAILURE() << p;
  EXPECT_EQ(f.failed, 0u) << f.failed << " of " << f.Tried()
                          << " faults went wrong (the first of them are listed above)";
}

// No instance name: the cases are CrashSweep.EveryFault.../9x_reference_cut.
INSTANTIATE_TEST_SUITE_P(, CrashSweep, ::testing::ValuesIn(SweepCases()), ParamName);

}  // namespace
}  // namespace fwu::test

// The target finder over real transports and virtual drives: one table of
// machines with the drive each program's policy takes and what it tells of
// the others; then the start-up's search in detail: the vendor filter, the
// unit-attention clearing with its bound, the verdicts that make a drive the
// target or a current one, and the drives of the model that gave no answer
// to go by, on both platforms.
#include "update/TargetSearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "sim/Machine.h"
#include "update/DriveCheck.h"
#include "update/FirmwarePackage.h"

namespace fwu::test {
namespace {

using sim::DriveWith;
using sim::Machine;
using sim::Platform;
using sim::ProgramRun;
using sim::Setup;

constexpr std::uint8_t kRead10 = 0x28;
constexpr std::uint8_t kSendDiagnostic = 0x1D;
// A command ending with a unit attention is sent this often in all by either
// transport (the transport contract).
constexpr int kAttemptsPerCommand = 7;

class TargetSearchTest : public ::testing::TestWithParam<Platform> {
 protected:
  TargetSearchTest() : machine_(GetParam(), Setup::Empty) {}

  TargetSearchResult Search() {
    run_ = std::make_unique<ProgramRun>(machine_);
    return SearchTarget(run_->Bus(), CarriedPackage(), buffer_);
  }
  // The INQUIRY revision of the device the bus has selected.
  std::string SelectedRevision() {
    std::uint8_t data[256] = {};
    if (!run_->Bus().Inquiry(data, 44).Succeeded()) return "(inquiry failed)";
    return std::string(reinterpret_cast<const char*>(data + 32), 4);
  }

  Machine machine_;
  std::unique_ptr<ProgramRun> run_;
  std::uint8_t buffer_[kSearchBufferSize] = {};
};

// A finding in a word: the verdict of a checked drive ("failed" when a
// command of its check failed, "+lasting" for a refusal the next start
// would get again), or why the drive was not checked.
std::string Word(const DriveFinding& finding) {
  switch (finding.examination) {
    case Examination::PassedOver:
      return "passed";
    case Examination::Unasked:
      return "unasked";
    case Examination::Unsettled:
      return "unsettled";
    case Examination::Checked:
      break;
  }
  std::string word;
  switch (finding.verdict) {
    case DriveVerdict::UpdateNeeded:
      return "update";
    case DriveVerdict::UpdateNotNeeded:
      return "current";
    case DriveVerdict::FirmwareNotSupported:
      word = "firmware";
      break;
    case DriveVerdict::NotSupported:
      word = finding.failed.errorText.empty() ? "refused" : "failed";
      break;
  }
  return finding.lastingRefusal ? word + "+lasting" : word;
}

// Each finding in a word, in the order the finder told them; a position
// told twice or out of order is told as such.
class FindingWords : public FindingObserver {
 public:
  void DriveExamined(std::size_t position, const DriveFinding& finding) override {
    words.push_back(position == words.size() ? Word(finding) : "out of order");
  }
  std::vector<std::string> words;
};

// One drive of a table machine: a virtual drive, or (revision null) a drive
// the scan could not ask, as the console program hands one on.
struct TableDrive {
  const char* revision;
  const char* vendor = "VANTRIX ";
  const char* tag = "pm";
  enum Trouble { None, Restless, Broken } trouble = None;
};

struct PolicyCase {
  const char* name;
  std::vector<TableDrive> drives;
  int startupTakes;
  std::vector<const char*> startupFindings;
  int consoleTakes;
  std::vector<const char*> consoleFindings;
};

TEST_P(TargetSearchTest, EachPolicyTakesItsDriveAndTellsTheOthers) {
  const TableDrive unasked{nullptr};
  const TableDrive restless{"1A12", "VANTRIX ", "pm", TableDrive::Restless};
  const TableDrive broken{"1A12", "VANTRIX ", "pm", TableDrive::Broken};
  const PolicyCase cases[] = {
      {"no drive", {}, -1, {}, -1, {}},
      {"the first to update stops both",
       {{"1A14"}, {"1A12"}, {"1A11"}},
       1, {"current", "update"},
       1, {"current", "update"}},
      {"current among other lines: taken by the console only",
       {{"1B12"}, {"1A14"}, {"2A12"}},
       -1, {"firmware+lasting", "current", "refused+lasting"},
       1, {"firmware", "current", "refused"}},
      {"another vendor is passed over by both",
       {{"1A12", "vantrix "}, {"1A13"}},
       1, {"passed", "update"},
       1, {"passed", "update"}},
      {"a restless drive: skipped by the start-up, taken by the console",
       {restless, {"1A13"}},
       1, {"unsettled", "update"},
       0, {"update"}},
      {"firmware of another line outranks another model line",
       {{"2A12"}, {"1B12"}},
       -1, {"refused+lasting", "firmware+lasting"},
       1, {"refused", "firmware"}},
      {"a refusal outranks a failed check",
       {broken, {"2A12"}},
       -1, {"failed", "refused+lasting"},
       1, {"failed", "refused"}},
      {"a tag of no entry is a lasting refusal",
       {{"1A12", "VANTRIX ", "zz"}, broken},
       -1, {"refused+lasting", "failed"},
       0, {"refused", "failed"}},
      {"a drive that gave no answer is told, and outranked",
       {unasked, {"1B12"}, unasked},
       -1, {"unasked", "firmware+lasting", "unasked"},
       1, {"unasked", "firmware", "unasked"}},
      {"of equal rank the first stays", {unasked, broken}, -1, {"unasked", "failed"}, 0,
       {"unasked", "failed"}},
  };
  for (const PolicyCase& c : cases) {
    for (const bool console : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (console ? ", console" : ", start-up"));
      machine_.TakeOutDrives();
      for (const TableDrive& d : c.drives) {
        if (d.revision == nullptr) continue;
        sim::VirtualDrive& drive = machine_.AddDrive(DriveWith(d.revision, d.vendor, d.tag));
        if (d.trouble == TableDrive::Restless) {
          drive.InjectFault(sim::Fault::UnitAttention(kRead10, sim::kFaultAlways, 0x29));
        }
        if (d.trouble == TableDrive::Broken) {
          drive.InjectFault(
              sim::Fault::Check(kSendDiagnostic, 0x05, 0x24, 0x00, sim::kFaultAlways));
        }
      }
      run_ = std::make_unique<ProgramRun>(machine_);
      const DriveList scan = run_->Bus().ScanDevices();
      DriveList given;
      std::vector<bool> unasked;
      std::vector<sim::VirtualDrive*> behind;  // the virtual drive of each one given
      std::size_t next = 0;
      for (const TableDrive& d : c.drives) {
        if (d.revision == nullptr) {
          given.push_back(DriveDescription());
          unasked.push_back(true);
          behind.push_back(nullptr);
        } else {
          ASSERT_LT(next, scan.size());
          given.push_back(scan[next]);
          unasked.push_back(false);
          behind.push_back(machine_.Drives()[next++]);
        }
      }
      for (sim::VirtualDrive* drive : machine_.Drives()) drive->ClearLog();

      FindingWords told;
      const int taken = FindTarget(run_->Bus(), CarriedPackage(), buffer_, given, unasked,
                                   console ? kConsolePolicy : kStartupPolicy, told);
      EXPECT_EQ(taken, console ? c.consoleTakes : c.startupTakes);
      const std::vector<const char*>& expected = console ? c.consoleFindings : c.startupFindings;
      EXPECT_EQ(told.words, std::vector<std::string>(expected.begin(), expected.end()));
      // A drive passed over, and every drive after the stop, saw no command;
      // the console program sends no READ(10).
      for (std::size_t i = 0; i < behind.size(); ++i) {
        if (behind[i] == nullptr) continue;
        const bool untouched = i >= told.words.size() || told.words[i] == "passed";
        if (untouched) {
          EXPECT_EQ(behind[i]->LogSize(), 0u) << "drive " << i;
        }
        if (console) {
          EXPECT_EQ(behind[i]->CountLogged(kRead10), 0u) << "drive " << i;
        }
      }
      // The drive to update stays selected.
      if (taken >= 0 && told.words[static_cast<std::size_t>(taken)] == "update") {
        EXPECT_EQ(SelectedRevision(), c.drives[static_cast<std::size_t>(taken)].revision);
      }
    }
  }
}

TEST_P(TargetSearchTest, NoDriveGivesNoTarget) {
  const TargetSearchResult result = Search();
  EXPECT_FALSE(result.targetFound);
  EXPECT_FALSE(result.currentDriveSeen);
}

TEST_P(TargetSearchTest, ClassifiesEachDriveByItsFirmware) {
  struct Case {
    const char* name;
    sim::DriveConfig drive;
    bool target;
    bool current;
  };
  const Case cases[] = {
      {"older revision 1A12", DriveWith("1A12"), true, false},
      {"same revision, level 00h below 20h", DriveWith("1A14", "VANTRIX ", "pm", 0x00), true,
       false},
      {"same revision, level A", DriveWith("1A14", "VANTRIX ", "pm", 0x41), false, true},
      {"same revision, level a folds to A", DriveWith("1A14", "VANTRIX ", "pm", 0x61), false,
       true},
      {"newer revision 1A15", DriveWith("1A15"), false, true},
      {"other firmware line 1B12", DriveWith("1B12"), false, false},
      {"other model line 2A12", DriveWith("2A12"), false, false},
      {"unknown tag", DriveWith("1A12", "VANTRIX ", "zz"), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.TakeOutDrives();
    machine_.AddDrive(c.drive);
    const TargetSearchResult result = Search();
    EXPECT_EQ(result.targetFound, c.target);
    EXPECT_EQ(result.currentDriveSeen, c.current);
    EXPECT_EQ(result.targetIndex, c.target ? 0 : -1);
  }
}

TEST_P(TargetSearchTest, TheFirstDriveThatNeedsTheUpdateWins) {
  machine_.AddDrive(DriveWith("1A14"));  // current
  machine_.AddDrive(DriveWith("1A12"));  // older: the target
  machine_.AddDrive(DriveWith("1A11"));  // never looked at
  const TargetSearchResult result = Search();
  EXPECT_TRUE(result.targetFound);
  EXPECT_TRUE(result.currentDriveSeen);
  EXPECT_EQ(result.targetIndex, 1);
  EXPECT_EQ(SelectedRevision(), "1A12");
  EXPECT_EQ(machine_.Drives()[2]->CountLogged(kRead10), 0u);
  EXPECT_EQ(machine_.Drives()[2]->CountLogged(kSendDiagnostic), 0u);
}

TEST_P(TargetSearchTest, WithoutATargetACurrentDriveIsStillSeen) {
  const struct {
    const char* name;
    std::vector<const char*> revisions;
  } cases[] = {
      {"two current drives", {"1A14", "1A15"}},
      {"a current drive among unsupported ones", {"1B12", "1A14", "2A12"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.TakeOutDrives();
    for (const char* revision : c.revisions) machine_.AddDrive(DriveWith(revision));
    const TargetSearchResult result = Search();
    EXPECT_FALSE(result.targetFound);
    EXPECT_TRUE(result.currentDriveSeen);
  }
}

TEST_P(TargetSearchTest, OnlyTheExactVendorIsLookedAt) {
  for (const char* vendor : {"vantrix ", "VANTRIX_", "VANTRIXX", "Vantrix "}) {
    SCOPED_TRACE(vendor);
    machine_.TakeOutDrives();
    machine_.AddDrive(DriveWith("1A12", vendor));
    const TargetSearchResult result = Search();
    ASSERT_GE(run_->Bus().ScanDevices().size(), 1u);  // listed by the transport ...
    EXPECT_FALSE(result.targetFound);         // ... but never selected and checked
    EXPECT_EQ(machine_.Drives()[0]->CountLogged(kRead10), 0u);
    EXPECT_EQ(machine_.Drives()[0]->CountLogged(kSendDiagnostic), 0u);
  }
}

TEST_P(TargetSearchTest, ReadsAwayUnitAttentionsBeforeTheCheck) {
  struct Case {
    const char* name;
    std::uint8_t asc;
    int rounds;  // READ(10) commands that end with the attention
  };
  const Case cases[] = {
      {"power-on reset, 3 rounds", 0x29, 3},
      {"medium changed, 9 rounds", 0x28, 9},
      {"another attention: one round only", 0x3F, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.TakeOutDrives();
    sim::VirtualDrive& drive = machine_.AddDrive(DriveWith("1A12"));
    drive.SetPendingAttentions(0);
    drive.InjectFault(sim::Fault::UnitAttention(kRead10, c.rounds * kAttemptsPerCommand, c.asc));
    const TargetSearchResult result = Search();
    EXPECT_TRUE(result.targetFound);
    EXPECT_FALSE(result.modelDriveUnusable);
    // Attention rounds, then one READ(10) that reports no attention (for an
    // attention the loop ignores, that first round is already the last).
    const int reads = c.asc == 0x3F ? kAttemptsPerCommand : c.rounds * kAttemptsPerCommand + 1;
    EXPECT_EQ(drive.CountLogged(kRead10), static_cast<std::uint32_t>(reads));
  }
}

TEST_P(TargetSearchTest, ADriveThatNeverSettlesIsSkipped) {
  sim::VirtualDrive& restless = machine_.AddDrive(DriveWith("1A12"));
  restless.InjectFault(sim::Fault::UnitAttention(kRead10, sim::kFaultAlways, 0x29));
  machine_.AddDrive(DriveWith("1A12"));
  const TargetSearchResult result = Search();
  EXPECT_TRUE(result.modelDriveUnusable);
  EXPECT_TRUE(result.targetFound);
  EXPECT_EQ(result.targetIndex, 1);
  EXPECT_EQ(restless.CountLogged(kRead10),
            static_cast<std::uint32_t>(kUnitAttentionRounds * kAttemptsPerCommand));
  // The skipped drive is never checked.
  EXPECT_EQ(restless.CountLogged(kSendDiagnostic), 0u);
}

TEST_P(TargetSearchTest, OnlyAModelDriveWithoutALastingAnswerIsUnusable) {
  struct Case {
    const char* name;
    sim::DriveConfig drive;
    bool identityFails;  // every SEND DIAGNOSTIC ends with a check condition
    bool unusable;
  };
  const Case cases[] = {
      {"another firmware line", DriveWith("1B12"), false, false},
      {"another model line", DriveWith("2A12"), false, false},
      {"a tag of no entry", DriveWith("1A12", "VANTRIX ", "zz"), false, false},
      {"a current drive", DriveWith("1A14"), false, false},
      {"an identity query that fails", DriveWith("1A12"), true, true},
      {"another line whose identity query would fail", DriveWith("1B12"), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.TakeOutDrives();
    sim::VirtualDrive& drive = machine_.AddDrive(c.drive);
    if (c.identityFails) {
      drive.InjectFault(sim::Fault::Check(kSendDiagnostic, 0x05, 0x24, 0x00, sim::kFaultAlways));
    }
    const TargetSearchResult result = Search();
    EXPECT_FALSE(result.targetFound);
    EXPECT_EQ(result.modelDriveUnusable, c.unusable);
  }
}

TEST_P(TargetSearchTest, AFailingDriveOnlyMovesTheSearchOn) {
  sim::VirtualDrive& broken = machine_.AddDrive(DriveWith("1A12"));
  broken.InjectFault(sim::Fault::Check(kSendDiagnostic, 0x05, 0x24, 0x00, sim::kFaultAlways));
  machine_.AddDrive(DriveWith("1A13"));
  const TargetSearchResult result = Search();
  EXPECT_TRUE(result.targetFound);
  EXPECT_EQ(result.targetIndex, 1);
  EXPECT_EQ(SelectedRevision(), "1A13");
}

INSTANTIATE_TEST_SUITE_P(BothTransports, TargetSearchTest,
                         ::testing::Values(Platform::Win98, Platform::WinXp),
                         [](const ::testing::TestParamInfo<Platform>& info) {
                           return info.param == Platform::Win98 ? std::string("Aspi")
                                                                : std::string("PassThrough");
                         });

}  // namespace
}  // namespace fwu::test

// The start-up's target search over real transports and virtual drives: the
// vendor filter, the unit-attention clearing with its bound, and the verdicts
// that make a drive the target or a current one, on both platforms.
#include "update/TargetSearch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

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

TEST_P(TargetSearchTest, TwoCurrentDrivesGiveNoTarget) {
  machine_.AddDrive(DriveWith("1A14"));
  machine_.AddDrive(DriveWith("1A15"));
  const TargetSearchResult result = Search();
  EXPECT_FALSE(result.targetFound);
  EXPECT_TRUE(result.currentDriveSeen);
}

TEST_P(TargetSearchTest, ACurrentDriveAmongUnsupportedOnesIsStillSeen) {
  machine_.AddDrive(DriveWith("1B12"));
  machine_.AddDrive(DriveWith("1A14"));
  machine_.AddDrive(DriveWith("2A12"));
  const TargetSearchResult result = Search();
  EXPECT_FALSE(result.targetFound);
  EXPECT_TRUE(result.currentDriveSeen);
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

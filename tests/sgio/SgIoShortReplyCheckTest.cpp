// The drive check over the SG_IO transport when the kernel reports a reply
// shorter than asked: a reply that ends before the last field the check
// reads is refused, not judged on the zeroed bytes that stand in for the
// missing ones.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "drive/DriveBus.h"
#include "drive/Inquiry.h"
#include "sim/VirtualDrive.h"
#include "tests/sgio/SgIoRig.h"
#include "update/CarriedPackageData.h"
#include "update/DriveCheck.h"

namespace fwu {
namespace {

constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kReceiveResults = 0x1C;

// Counts the identity replies the check got to judge.
class MatchRecord : public CheckObserver {
 public:
  void PackageMatched(int) override { ++matched; }
  int matched = 0;
};

TEST(SgIoShortReply, AnIdentificationCutShortIsRefusedNotJudged) {
  const struct {
    const char* name;
    std::uint8_t opcode;
    std::uint32_t received;
    DriveVerdict verdict;
    std::uint32_t identityQueries;
  } cases[] = {
      // Drive 1A14 at level 00h against the carried 1A14: whole replies say
      // the update is needed.
      {"whole identity reply", kReceiveResults, 16, DriveVerdict::UpdateNeeded, 1},
      // A zeroed level would read as 00h, older than the package: the update
      // would be judged needed on a level the drive never sent.
      {"identity reply without its level", kReceiveResults, 15, DriveVerdict::NotSupported, 1},
      {"identity reply with the tag only", kReceiveResults, 8, DriveVerdict::NotSupported, 1},
      {"the standard INQUIRY reply", kInquiry, 36, DriveVerdict::UpdateNeeded, 1},
      {"INQUIRY cut inside the revision", kInquiry, 35, DriveVerdict::NotSupported, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::SgIoRig rig;
    sim::DriveConfig config;
    std::memcpy(config.revision, "1A14", 5);
    config.level = 0x00;
    sim::VirtualDrive drive(config);
    sim::OpticalEntry entry;
    entry.name = "sr1";
    entry.generic = "sg1";
    rig.Attach(entry, &drive);
    ASSERT_EQ(rig.transport.ScanDevices().size(), 2u);
    ASSERT_TRUE(rig.transport.SelectInventory(1));
    drive.SetPendingAttentions(0);
    drive.ClearLog();
    sim::Fault cut = sim::Fault::Of(sim::FaultKind::ShortTransfer, c.opcode);
    cut.shortLength = c.received;
    ASSERT_TRUE(drive.InjectFault(cut));
    DriveBus bus(rig.transport);
    std::uint8_t buffer[256];
    MatchRecord record;
    EXPECT_EQ(CheckDrive(bus, CarriedPackage(), buffer, &record), c.verdict);
    EXPECT_EQ(drive.CountLogged(kReceiveResults), c.identityQueries);
    EXPECT_EQ(record.matched, c.verdict == DriveVerdict::NotSupported ? 0 : 1);
  }
}

}  // namespace
}  // namespace fwu

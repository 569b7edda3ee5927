// The guards every transport keeps before its seam, one table run against
// each: a CDB the request cannot carry (none, no bytes, more than 16) is
// refused with E0h and reaches nothing, a null data buffer moves no data
// whatever length comes with it, and a drive description its last scan did
// not give selects nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "drive/CommandStatus.h"
#include "drive/Transport.h"
#include "tests/drive/TransportRigs.h"

namespace fwu {
namespace {

using test::TransportRig;

struct RigCase {
  const char* name;
  std::function<std::unique_ptr<TransportRig>()> make;
};

const RigCase kRigs[] = {
    {"Aspi", [] { return std::unique_ptr<TransportRig>(new test::AspiRig); }},
    {"PassThrough", [] { return std::unique_ptr<TransportRig>(new test::PassThroughRig); }},
    {"SgIo", [] { return std::unique_ptr<TransportRig>(new test::SgIoTransportRig); }},
};

class TransportGuardTest : public ::testing::TestWithParam<RigCase> {
 protected:
  std::unique_ptr<TransportRig> rig = GetParam().make();
};

TEST_P(TransportGuardTest, ACdbTheRequestCannotCarryIsRefusedBeforeTheSeam) {
  std::uint8_t cdb[17] = {0x00};
  struct Case {
    const char* name;
    std::uint8_t* cdb;
    std::uint8_t length;
    std::uint8_t status;
  };
  const Case cases[] = {
      {"null CDB", nullptr, 6, status::kMalformedRequest},
      {"no bytes", cdb, 0, status::kMalformedRequest},
      {"17 bytes", cdb, 17, status::kMalformedRequest},
      {"16 bytes", cdb, 16, status::kSucceeded},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = rig->Reached();
    CommandRequest request;
    request.cdb = c.cdb;
    request.cdbLength = c.length;
    request.timeoutSeconds = 30;
    request.label = "Raw";
    const CommandOutcome outcome = rig->Carrier().Send(request);
    EXPECT_EQ(outcome.status, c.status);
    const bool refused = c.status == status::kMalformedRequest;
    EXPECT_EQ(rig->Reached() - before, refused ? 0u : 1u);
    if (refused) {
      EXPECT_EQ(outcome.errorText, rig->InvalidCdbText("Raw"));
    }
  }
  rig->ExpectSeamClean("after the bad CDBs");
}

TEST_P(TransportGuardTest, ANullBufferMovesNothingWhateverItsLength) {
  std::uint8_t cdb[6] = {0x12, 0, 0, 0, 0x24, 0};
  CommandRequest request;
  request.cdb = cdb;
  request.cdbLength = 6;
  request.timeoutSeconds = 30;
  request.dataLength = 0x24;
  request.direction = CdbDirection::In;
  EXPECT_EQ(rig->Carrier().Send(request).status, status::kSucceeded);
  ASSERT_EQ(rig->Reached(), 1u);
  EXPECT_EQ(rig->LastDataLength(), 0u);
  rig->ExpectSeamClean("after the null buffer");
}

TEST_P(TransportGuardTest, ADescriptionTheScanDidNotGiveLeavesTheSelection) {
  const DriveDescription& listed = rig->listed;
  ASSERT_NE(listed.address.slot, -1);
  std::vector<std::pair<std::string, DriveDescription>> cases = {{"empty", DriveDescription()}};
  for (DriveBusKind bus : {DriveBusKind::Aspi, DriveBusKind::PassThrough,
                           DriveBusKind::ScsiGeneric}) {
    if (bus == listed.address.bus) continue;
    DriveDescription other = listed;
    other.address.bus = bus;
    cases.push_back({"another transport's", other});
  }
  DriveDescription moved = listed;
  moved.address.slot += 1;
  moved.address.target = static_cast<std::uint8_t>(moved.address.target + 1);
  moved.address.driveLetter = static_cast<char>(moved.address.driveLetter + 1);
  moved.address.blockPath += "1";
  cases.push_back({"an address not listed", moved});
  for (const auto& [name, drive] : cases) {
    SCOPED_TRACE(name);
    rig->Carrier().SelectDevice(drive);
    const std::uint32_t before = rig->Drive().CountLogged(0x00);
    std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
    CommandRequest request;
    request.cdb = cdb;
    request.cdbLength = 6;
    request.timeoutSeconds = 30;
    EXPECT_EQ(rig->Carrier().Send(request).status, status::kSucceeded);
    EXPECT_EQ(rig->Drive().CountLogged(0x00), before + 1) << "the listed drive stays selected";
  }
  rig->ExpectSeamClean("after the selections");
}

INSTANTIATE_TEST_SUITE_P(Transports, TransportGuardTest, ::testing::ValuesIn(kRigs),
                         [](const ::testing::TestParamInfo<RigCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fwu

// The guards every transport keeps before its seam, one table run against
// each: a CDB the request cannot carry (none, no bytes, more than 16) is
// refused with E0h and reaches nothing, and a null data buffer moves no data
// whatever length comes with it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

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
      {"null CDB", nullptr, 6, status::kInvalidSrb},
      {"no bytes", cdb, 0, status::kInvalidSrb},
      {"17 bytes", cdb, 17, status::kInvalidSrb},
      {"16 bytes", cdb, 16, status::kComplete},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = rig->Reached();
    CommandRequest request;
    request.cdb = c.cdb;
    request.cdbLength = c.length;
    request.timeoutSeconds = 30;
    request.label = "Raw";
    EXPECT_EQ(rig->Carrier().Send(request), c.status);
    const bool refused = c.status == status::kInvalidSrb;
    EXPECT_EQ(rig->Reached() - before, refused ? 0u : 1u);
    if (refused) {
      EXPECT_EQ(rig->Carrier().LastErrorText(), rig->InvalidCdbText("Raw"));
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
  EXPECT_EQ(rig->Carrier().Send(request), status::kComplete);
  ASSERT_EQ(rig->Reached(), 1u);
  EXPECT_EQ(rig->LastDataLength(), 0u);
  rig->ExpectSeamClean("after the null buffer");
}

INSTANTIATE_TEST_SUITE_P(Transports, TransportGuardTest, ::testing::ValuesIn(kRigs),
                         [](const ::testing::TestParamInfo<RigCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fwu

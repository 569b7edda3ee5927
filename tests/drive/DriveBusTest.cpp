// DriveBus: the built-in CDBs byte by byte, their labels, the time-outs and
// the forwarding of every operation to the transport chosen at start-up.
#include "drive/DriveBus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/drive/RecordingTransport.h"

namespace fwu {
namespace {

using test::RecordingTransport;

struct BuiltInCase {
  const char* name;
  std::function<std::uint8_t(DriveBus&)> run;
  std::vector<std::uint8_t> cdb;
  bool carriesData;
  const char* label;
};

const std::vector<BuiltInCase>& BuiltInCases() {
  static const std::vector<BuiltInCase> cases = {
      {"TestUnitReady", [](DriveBus& b) { return b.TestUnitReady(); },
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false, "Test Unit Ready"},
      {"Inquiry44", [](DriveBus& b) { return b.Inquiry(0x2C); },
       {0x12, 0x00, 0x00, 0x00, 0x2C, 0x00}, true, "Inquiry"},
      {"StartStopLoad", [](DriveBus& b) { return b.StartStopUnit(1, 1, 1); },
       {0x1B, 0x01, 0x00, 0x00, 0x03, 0x00}, false, "Stat/StopUnit(1)(1)"},
      {"StartStopEject", [](DriveBus& b) { return b.StartStopUnit(0, 0, 1); },
       {0x1B, 0x00, 0x00, 0x00, 0x02, 0x00}, false, "Stat/StopUnit(0)(1)"},
      // Only bit 0 of each argument reaches the CDB; the label shows the arguments.
      {"StartStopHighBits", [](DriveBus& b) { return b.StartStopUnit(3, 2, 2); },
       {0x1B, 0x00, 0x00, 0x00, 0x01, 0x00}, false, "Stat/StopUnit(3)(2)"},
      {"ReceiveDiagnosticResults", [](DriveBus& b) { return b.ReceiveDiagnosticResults(0x0110); },
       {0x1C, 0x00, 0x00, 0x01, 0x10, 0x00}, true, "Receive Diagnostic Results"},
      {"SendDiagnosticBlockPage", [](DriveBus& b) { return b.SendDiagnostic(0, 0x8008); },
       {0x1D, 0x00, 0x00, 0x80, 0x08, 0x00}, true, "Send Diagnostic"},
      {"SendDiagnosticSelfTest", [](DriveBus& b) { return b.SendDiagnostic(1, 8); },
       {0x1D, 0x04, 0x00, 0x00, 0x08, 0x00}, true, "Send Diagnostic"},
      {"PreventRemoval", [](DriveBus& b) { return b.PreventAllowMediumRemoval(1); },
       {0x1E, 0x00, 0x00, 0x00, 0x01, 0x00}, false, "Prevent/Allow Medium Removal"},
      {"AllowRemovalHighBits", [](DriveBus& b) { return b.PreventAllowMediumRemoval(0xFE); },
       {0x1E, 0x00, 0x00, 0x00, 0x00, 0x00}, false, "Prevent/Allow Medium Removal"},
      {"Read10AllFields", [](DriveBus& b) { return b.Read10(0x2A3B4C5D, 0x0102, 1, 1); },
       {0x28, 0x09, 0x2A, 0x3B, 0x4C, 0x5D, 0x00, 0x01, 0x02, 0x00}, true,
       "Read(Group1)(2A3B4C5D)(102)"},
      {"Read10Block16", [](DriveBus& b) { return b.Read10(0x10, 1, 0, 0); },
       {0x28, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x01, 0x00}, true,
       "Read(Group1)(10)(1)"},
      {"Read10Widest", [](DriveBus& b) { return b.Read10(0xFFFFFFFF, 0xFFFF, 0, 1); },
       {0x28, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x00}, true,
       "Read(Group1)(FFFFFFFF)(FFFF)"},
  };
  return cases;
}

class DriveBusTest : public ::testing::TestWithParam<bool> {
 protected:
  RecordingTransport aspi{3600};
  RecordingTransport passThrough{7200};
  DriveBus bus{aspi, passThrough};

  RecordingTransport& Chosen() { return GetParam() ? passThrough : aspi; }
  RecordingTransport& Other() { return GetParam() ? aspi : passThrough; }
};

TEST_P(DriveBusTest, BuiltInCommandsSendTheirCdbLabelAndDefaultTimeout) {
  bus.usePassThrough = GetParam();
  for (const BuiltInCase& c : BuiltInCases()) {
    SCOPED_TRACE(c.name);
    Chosen().sent.clear();
    Chosen().sendResult = 0x04;
    EXPECT_EQ(c.run(bus), 0x04) << "the transport's status comes back unchanged";
    ASSERT_EQ(Chosen().sent.size(), 1u);
    const RecordingTransport::Sent& s = Chosen().sent[0];
    EXPECT_EQ(s.cdb, c.cdb);
    EXPECT_EQ(s.carriesData, c.carriesData);
    ASSERT_TRUE(s.hasLabel);
    EXPECT_EQ(s.label, c.label);
    EXPECT_EQ(s.timeoutSeconds, Chosen().DefaultTimeout());
  }
  EXPECT_TRUE(Other().sent.empty()) << "nothing is ever sent on both transports";
}

TEST_P(DriveBusTest, RawCdbsGoUnlabelledInTheCallersArrayWithTheirTimeout) {
  bus.usePassThrough = GetParam();
  struct RawCase {
    const char* name;
    std::uint8_t length;
    int timeout;
    int expectedTimeout;
  };
  const RawCase cases[] = {
      {"cdb6 default", 6, 0, Chosen().DefaultTimeout()},
      {"cdb6 own", 6, 30, 30},
      {"cdb10 default", 10, 0, Chosen().DefaultTimeout()},
      {"cdb10 own", 10, 1, 1},
      {"cdb12 default", 12, 0, Chosen().DefaultTimeout()},
      {"cdb12 own", 12, 99999, 99999},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    Chosen().sent.clear();
    std::uint8_t cdb[12] = {0xA8, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    if (c.length == 6) bus.ExecuteCdb6(cdb, c.timeout);
    if (c.length == 10) bus.ExecuteCdb10(cdb, c.timeout);
    if (c.length == 12) bus.ExecuteCdb12(cdb, c.timeout);
    ASSERT_EQ(Chosen().sent.size(), 1u);
    const RecordingTransport::Sent& s = Chosen().sent[0];
    EXPECT_EQ(s.cdbPointer, cdb) << "the transport merges the LUN into the caller's array";
    EXPECT_EQ(s.cdb.size(), c.length);
    EXPECT_EQ(s.timeoutSeconds, c.expectedTimeout);
    EXPECT_TRUE(s.carriesData);
    EXPECT_FALSE(s.hasLabel);
  }
}

TEST_P(DriveBusTest, EveryOtherOperationGoesToTheChosenTransport) {
  bus.usePassThrough = GetParam();
  EXPECT_EQ(bus.ScanDevices(), 3);
  bus.SelectDevice(2);
  std::uint8_t buffer[16];
  bus.SetDataBuffer(buffer, 16);
  EXPECT_EQ(Chosen().calls,
            (std::vector<std::string>{"ScanDevices", "SelectDevice 2", "SetDataBuffer 16"}));
  EXPECT_TRUE(Other().calls.empty());
  const std::string timeout = std::to_string(Chosen().DefaultTimeout());
  EXPECT_EQ(bus.DeviceText(1), "entry 1 of " + timeout);
  EXPECT_EQ(bus.LastErrorText(), "error of " + timeout);
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  bus.LastSense(&asc, &ascq);
  EXPECT_EQ(asc, static_cast<std::uint8_t>(Chosen().DefaultTimeout() >> 8));
  EXPECT_EQ(ascq, static_cast<std::uint8_t>(Chosen().DefaultTimeout()));
}

INSTANTIATE_TEST_SUITE_P(Transports, DriveBusTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PassThrough" : "Aspi";
                         });

}  // namespace
}  // namespace fwu

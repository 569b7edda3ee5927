// DriveBus: the built-in CDBs byte by byte, their data, labels and time-outs,
// the forwarding of every operation to the transport it was built with, and
// the choice of that transport by platform.
#include "drive/DriveBus.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "drive/TransportChoice.h"
#include "drive/linux/SgIoTransport.h"
#include "platform/linux/LinuxFileTreeApi.h"
#include "sim/FakeScsiGenericApi.h"
#include "sim/ScriptedSystem.h"
#include "sim/SysfsFixture.h"
#include "tests/drive/DriveListing.h"
#include "tests/drive/RecordingTransport.h"

namespace fwu {
namespace {

using test::RecordingTransport;

// Checks DriveBus from its calls down to what a transport, or the sg driver's request header,
// receives. One table of built-in commands drives two tests: a fixture that puts the bus on one of
// two recording transports, and a run through SgIoTransport into a fake sg driver, so a new row is
// tested on both paths. The remaining tests cover caller-built CDBs, scanning and selecting, and
// the choice between the transports by platform.
struct BuiltInCase {
  const char* name;
  // Makes the call under test. The buffer is handed in on each call, but commands without data
  // ignore it.
  std::function<CommandOutcome(DriveBus&, std::uint8_t*)> run;
  std::vector<std::uint8_t> cdb;
  std::uint32_t dataLength;
  CdbDirection direction;
  const char* label;
};

const std::vector<BuiltInCase>& BuiltInCases() {
  using D = CdbDirection;
  // CDB fields are big-endian, so length 0x8008 appears as 80 08. In StartStopUnit the first
  // argument is bit 0 and the third bit 1 of byte 4, and the second is bit 0 of byte 1: (1, 1, 1)
  // gives 01 and 03, while (3, 2, 2) keeps just the first. In Read10 the last two arguments are
  // bits 3 and 0 of byte 1, so (1, 1) gives 09 and (0, 1) gives 01.
  static const std::vector<BuiltInCase> cases = {
      {"TestUnitReady", [](DriveBus& b, std::uint8_t*) { return b.TestUnitReady(); },
       {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, D::None, "Test Unit Ready"},
      {"Inquiry44", [](DriveBus& b, std::uint8_t* d) { return b.Inquiry(d, 0x2C); },
       {0x12, 0x00, 0x00, 0x00, 0x2C, 0x00}, 0x2C, D::In, "Inquiry"},
      {"StartStopLoad", [](DriveBus& b, std::uint8_t*) { return b.StartStopUnit(1, 1, 1); },
       {0x1B, 0x01, 0x00, 0x00, 0x03, 0x00}, 0, D::None, "Stat/StopUnit(1)(1)"},
      {"StartStopEject", [](DriveBus& b, std::uint8_t*) { return b.StartStopUnit(0, 0, 1); },
       {0x1B, 0x00, 0x00, 0x00, 0x02, 0x00}, 0, D::None, "Stat/StopUnit(0)(1)"},
      // Only bit 0 of each argument reaches the CDB; the label shows the arguments.
      {"StartStopHighBits", [](DriveBus& b, std::uint8_t*) { return b.StartStopUnit(3, 2, 2); },
       {0x1B, 0x00, 0x00, 0x00, 0x01, 0x00}, 0, D::None, "Stat/StopUnit(3)(2)"},
      {"ReceiveDiagnosticResults",
       [](DriveBus& b, std::uint8_t* d) { return b.ReceiveDiagnosticResults(d, 0x0110); },
       {0x1C, 0x00, 0x00, 0x01, 0x10, 0x00}, 0x0110, D::In, "Receive Diagnostic Results"},
      {"SendDiagnosticBlockPage",
       [](DriveBus& b, std::uint8_t* d) { return b.SendDiagnostic(0, d, 0x8008); },
       {0x1D, 0x00, 0x00, 0x80, 0x08, 0x00}, 0x8008, D::Out, "Send Diagnostic"},
      {"SendDiagnosticSelfTest",
       [](DriveBus& b, std::uint8_t* d) { return b.SendDiagnostic(1, d, 8); },
       {0x1D, 0x04, 0x00, 0x00, 0x08, 0x00}, 8, D::Out, "Send Diagnostic"},
      {"PreventRemoval", [](DriveBus& b, std::uint8_t*) { return b.PreventAllowMediumRemoval(1); },
       {0x1E, 0x00, 0x00, 0x00, 0x01, 0x00}, 0, D::None, "Prevent/Allow Medium Removal"},
      {"AllowRemovalHighBits",
       [](DriveBus& b, std::uint8_t*) { return b.PreventAllowMediumRemoval(0xFE); },
       {0x1E, 0x00, 0x00, 0x00, 0x00, 0x00}, 0, D::None, "Prevent/Allow Medium Removal"},
      // The buffer length moves, whatever the block count says.
      {"Read10AllFields",
       [](DriveBus& b, std::uint8_t* d) { return b.Read10(d, 2048, 0x2A3B4C5D, 0x0102, 1, 1); },
       {0x28, 0x09, 0x2A, 0x3B, 0x4C, 0x5D, 0x00, 0x01, 0x02, 0x00}, 2048, D::In,
       "Read(Group1)(2A3B4C5D)(102)"},
      {"Read10Block16", [](DriveBus& b, std::uint8_t* d) { return b.Read10(d, 3000, 0x10, 1, 0, 0); },
       {0x28, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x01, 0x00}, 3000, D::In,
       "Read(Group1)(10)(1)"},
      {"Read10Widest",
       [](DriveBus& b, std::uint8_t* d) { return b.Read10(d, 1, 0xFFFFFFFF, 0xFFFF, 0, 1); },
       {0x28, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0x00}, 1, D::In,
       "Read(Group1)(FFFFFFFF)(FFFF)"},
  };
  return cases;
}

class DriveBusTest : public ::testing::TestWithParam<bool> {
 protected:
  // The two default time-outs differ, so a value derived from one also tells which transport it
  // came from.
  RecordingTransport aspi{3600};
  RecordingTransport passThrough{7200};
  // Members are built in declaration order; the transports have to stay above the bus, which takes
  // a reference to one of them while the fixture is being constructed.
  DriveBus bus{Chosen()};

  RecordingTransport& Chosen() { return GetParam() ? passThrough : aspi; }
  RecordingTransport& Other() { return GetParam() ? aspi : passThrough; }
};

TEST_P(DriveBusTest, BuiltInCommandsSendTheirCdbDataLabelAndDefaultTimeout) {
  std::vector<std::uint8_t> buffer(0x8008);
  for (const BuiltInCase& c : BuiltInCases()) {
    SCOPED_TRACE(c.name);
    Chosen().sent.clear();
    // A failing status is used so that a bus which replaced the result with success, or turned it
    // into its own error, would be noticed.
    Chosen().sendResult = 0x04;
    const CommandOutcome outcome = c.run(bus, buffer.data());
    // The transport's whole outcome comes back unchanged.
    const std::string timeout = std::to_string(Chosen().DefaultTimeout());
    EXPECT_EQ(outcome.status, 0x04);
    EXPECT_EQ(outcome.errorText, "error of " + timeout);
    // The recording transport derives its sense codes from its time-out: 3600 is 0x0E10, giving
    // 0x0E and 0x10, and 7200 is 0x1C20, giving 0x1C and 0x20.
    EXPECT_EQ(outcome.Asc(), static_cast<std::uint8_t>(Chosen().DefaultTimeout() >> 8));
    EXPECT_EQ(outcome.Ascq(), static_cast<std::uint8_t>(Chosen().DefaultTimeout()));
    ASSERT_EQ(Chosen().sent.size(), 1u);
    const RecordingTransport::Sent& s = Chosen().sent[0];
    EXPECT_EQ(s.cdb, c.cdb);
    EXPECT_EQ(s.dataLength, c.dataLength);
    // Commands without data must pass a null pointer, although the test always hands a real buffer
    // to the call.
    EXPECT_EQ(s.data, c.dataLength != 0 ? buffer.data() : nullptr);
    EXPECT_EQ(s.direction, c.direction);
    ASSERT_TRUE(s.hasLabel);
    EXPECT_EQ(s.label, c.label);
    EXPECT_EQ(s.timeoutSeconds, Chosen().DefaultTimeout());
  }
  EXPECT_TRUE(Other().sent.empty()) << "nothing is ever sent on both transports";
}

TEST_P(DriveBusTest, RawCdbsGoUnlabelledInTheCallersArrayWithTheirTimeoutAndData) {
  using D = CdbDirection;
  // A time-out of 0 asks for the transport's default; any other value in the table has to arrive
  // as given.
  struct RawCase {
    const char* name;
    std::uint8_t length;
    std::uint8_t opcode;
    int timeout;
    int expectedTimeout;
    std::uint32_t dataLength;
    bool nullData;
    D direction;
  };
  const int standard = Chosen().DefaultTimeout();
  // With data to move, the direction follows the opcode: 0x28 reads, 0x1D writes, and 0xA8 is
  // passed on as Unspecified. A null buffer or a length of 0 means no data, so even the row with
  // length 36 and no buffer ends up as None with length 0.
  const RawCase cases[] = {
      {"cdb6 default, no data", 6, 0xA8, 0, standard, 0, true, D::None},
      {"cdb6 own, data", 6, 0xA8, 30, 30, 64, false, D::Unspecified},
      {"cdb10 default, read", 10, 0x28, 0, standard, 2048, false, D::In},
      {"cdb10 own, send diagnostic", 10, 0x1D, 1, 1, 8, false, D::Out},
      {"cdb12 default, empty buffer", 12, 0x12, 0, standard, 0, false, D::None},
      {"cdb12 own, null buffer with a length", 12, 0x12, 99999, 99999, 36, true, D::None},
  };
  for (const RawCase& c : cases) {
    SCOPED_TRACE(c.name);
    Chosen().sent.clear();
    // The array is filled to 12 bytes whatever the case, so a shorter call that passed on too many
    // bytes would show in the recorded size.
    std::uint8_t cdb[12] = {c.opcode, 0xFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::uint8_t buffer[2048] = {};
    std::uint8_t* data = c.nullData ? nullptr : buffer;
    if (c.length == 6) bus.ExecuteCdb6(cdb, c.timeout, data, c.dataLength);
    if (c.length == 10) bus.ExecuteCdb10(cdb, c.timeout, data, c.dataLength);
    if (c.length == 12) bus.ExecuteCdb12(cdb, c.timeout, data, c.dataLength);
    ASSERT_EQ(Chosen().sent.size(), 1u);
    const RecordingTransport::Sent& s = Chosen().sent[0];
    // Pointers are compared, not contents: a copy made by the bus would hold the same bytes but
    // would keep the transport's change from the caller.
    EXPECT_EQ(s.cdbPointer, cdb) << "the transport merges the LUN into the caller's array";
    EXPECT_EQ(s.cdb.size(), c.length);
    EXPECT_EQ(s.timeoutSeconds, c.expectedTimeout);
    const bool moves = c.direction != D::None;
    EXPECT_EQ(s.data, moves ? buffer : nullptr);
    EXPECT_EQ(s.dataLength, moves ? c.dataLength : 0u);
    EXPECT_EQ(s.direction, c.direction);
    EXPECT_FALSE(s.hasLabel);
  }
}

TEST_P(DriveBusTest, EveryOtherOperationGoesToTheChosenTransport) {
  const DriveList drives = bus.ScanDevices();
  ASSERT_EQ(drives.size(), 3u);
  // The last of the three entries is selected, so an implementation that always took the first
  // would record another number than the expected 2.
  bus.SelectDevice(drives[2]);
  EXPECT_EQ(Chosen().calls, (std::vector<std::string>{"ScanDevices", "SelectDevice 2"}));
  EXPECT_TRUE(Other().calls.empty());
  EXPECT_EQ(&bus.Carrier(), &Chosen());
  const std::string timeout = std::to_string(Chosen().DefaultTimeout());
  EXPECT_EQ(drives[1].product, "entry 1 of " + timeout);
}

// The console program's transport takes the same table: each built-in
// command reaches the sg driver with these CDB bytes, the caller's buffer
// with its length, the kernel's form of the direction and the default
// time-out in milliseconds.
TEST(DriveBusThroughSgIo, BuiltInCommandsReachTheSgDriverAsTheTableSays) {
  sim::SysfsFixture tree;
  tree.AddOptical(sim::OpticalEntry());
  sim::DriveConfig config;
  // No power-on unit attentions are pending, so the scan meets a drive that answers from its first
  // command.
  config.powerOnAttentions = 0;
  sim::VirtualDrive drive(config);
  sim::FakeScsiGenericApi devices;
  devices.AttachGeneric(tree.Roots().dev + "/sg0", &drive);
  LinuxFileTreeApi files;
  SgIoTransport transport(devices, files, tree.Roots());
  DriveBus bus(transport);
  // A drive has to be selected before the commands below have a target; the assertion also makes
  // sure that the fixture offers exactly one.
  ASSERT_EQ(test::ScanAndSelect(bus), 1u);
  const auto kernelDirection = [](CdbDirection d) {
    switch (d) {
      case CdbDirection::In:
        return SG_DXFER_FROM_DEV;
      case CdbDirection::Out:
        return SG_DXFER_TO_DEV;
      case CdbDirection::Unspecified:
        return SG_DXFER_TO_FROM_DEV;
      // None leaves the switch and shares the return below it, which also gives the function a
      // value on every path.
      case CdbDirection::None:
        break;
    }
    return SG_DXFER_NONE;
  };
  std::vector<std::uint8_t> buffer(0x8008);
  for (const BuiltInCase& c : BuiltInCases()) {
    SCOPED_TRACE(c.name);
    // Drops the requests of the scan, or of the previous row, so that the count below belongs to
    // this command alone.
    devices.ClearRecords();
    (void)c.run(bus, buffer.data());
    // The command's own result is ignored, as some rows may fail on the simulated drive. What
    // counts is that exactly one request was made, with no retry after an error.
    ASSERT_EQ(devices.Requests().size(), 1u);
    const sim::FakeScsiGenericApi::Request& r = devices.Requests()[0];
    EXPECT_EQ(r.cdb, c.cdb);
    EXPECT_EQ(r.header.dxfer_len, c.dataLength);
    EXPECT_EQ(r.header.dxferp, c.dataLength != 0 ? static_cast<void*>(buffer.data()) : nullptr);
    EXPECT_EQ(r.header.dxfer_direction, kernelDirection(c.direction));
    // The transport counts in seconds and the sg header in milliseconds, hence the factor of 1000.
    EXPECT_EQ(r.header.timeout, static_cast<unsigned>(kSgIoDefaultTimeout) * 1000u);
  }
}

TEST(TransportChoiceTest, TheNtFamilyGetsPassThroughEveryOtherSystemAspi) {
  struct Case {
    const char* name;
    std::uint32_t platformId;
    bool versionFails;
    bool passThrough;
  };
  // The last row sets the NT platform id but lets the version query fail: the id must then not be
  // used, and the choice falls back to ASPI, as it does for the unknown id 7.
  const Case cases[] = {
      {"Windows 9x", kPlatformWindows, false, false},
      {"NT family", kPlatformNt, false, true},
      {"Win32s", kPlatformWin32s, false, false},
      {"unknown platform", 7, false, false},
      {"no version", kPlatformNt, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingTransport aspi{3600};
    RecordingTransport passThrough{7200};
    sim::ScriptedSystem system;
    system.version.platformId = c.platformId;
    system.versionFails = c.versionFails;
    Transport& chosen = ChooseTransport(system, aspi, passThrough);
    // Addresses are compared, since the function returns a reference to one of its two arguments.
    // The cast gives both branches of the conditional a common pointer type.
    EXPECT_EQ(&chosen, c.passThrough ? static_cast<Transport*>(&passThrough) : &aspi);
  }
}

// Runs each TEST_P once per transport, false for ASPI and true for pass-through. The names become
// part of the test names, where GoogleTest accepts only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Transports, DriveBusTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "PassThrough" : "Aspi";
                         });

}  // namespace
}  // namespace fwu

// Tests of the request side of the test-only Wine driver: the pass-through
// device reading a caller's 36,944-byte block as the program builds it, the
// copies into and out of the caller's memory, the transfer limit, the
// refusals of malformed blocks, the capabilities answer, the power-on per new
// caller, the log line, and the state keeper behind the state file. The
// caller's memory is modelled as the caller's own block, and after each
// request the returned bytes are copied back over it as Wine does, so a
// device that returned too much would overwrite the data it had written.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "e2e/ntdriver/PassThroughDevice.h"
#include "e2e/ntdriver/StateKeeper.h"
#include "sim/VirtualDrive.h"

namespace fwu::ntdriver {
namespace {

// Drives a pass-through device with requests laid out in a modelled caller's memory and checks
// what comes back. In the fixture, Prepare lays out the block, a test may then alter fields, and
// Call hands the device a separate copy and applies the returned bytes, so alterations must fall
// between the two. Results are read from three places: the caller's block, the counters kept by
// the memory model, and the log line of the latest request. The simulated drive outlives a rebuilt
// device, so its state and command count carry over from one request to the next within a test.
// The state keeper tests stand apart, with a drive and a keeper of their own.
constexpr std::uint32_t kBlockSize = 36944;
constexpr std::uint32_t kSenseOffset = 48;
// The sense area ends at 48 + 24 = 72, which is also the byte count returned for a full request;
// bytes 72 to 95 form a gap that must keep its marker.
constexpr std::uint32_t kSenseSize = 24;
// A high base keeps addresses and offsets apart: an offset such as 96 mistaken for an address lies
// below the base and is refused by Inside.
constexpr std::uint32_t kBase = 0x00400000;  // where the caller's block lives
constexpr std::uint32_t kDataOffset = 96;    // data area at 80, aligned up past it
constexpr std::uint8_t kMarker = 0xA5;
constexpr std::uint32_t kCaller = 7;

// The caller's address space: its block and nothing else.
class CallerBlock final : public CallerMemory {
 public:
  CallerBlock() : bytes(kBlockSize, 0) {}

  // The attempt is counted before it can fail, so a count of zero proves that the device never
  // tried to read.
  bool Read(std::uint32_t address, std::uint8_t* to, std::uint32_t length) override {
    ++reads;
    if (failReads || !Inside(address, length)) return false;
    std::memcpy(to, bytes.data() + (address - kBase), length);
    return true;
  }
  // The count and the length are recorded even for a write that then fails, so they describe what
  // the device asked for, not what was stored.
  bool Write(std::uint32_t address, const std::uint8_t* from, std::uint32_t length) override {
    ++writes;
    lastWriteLength = length;
    if (failWrites || !Inside(address, length)) return false;
    std::memcpy(bytes.data() + (address - kBase), from, length);
    return true;
  }

  std::vector<std::uint8_t> bytes;
  int reads = 0;
  int writes = 0;
  std::uint32_t lastWriteLength = 0;
  bool failReads = false;
  bool failWrites = false;

 private:
  // Neither subtraction can wrap: the first test guarantees address - kBase is not negative, the
  // second does the same for kBlockSize - length. No sum of address and length is formed, as that
  // could overflow 32 bits. For the 44-byte reply at offset 96 the last test is 96 <= 36900.
  static bool Inside(std::uint32_t address, std::uint32_t length) {
    return address >= kBase && length <= kBlockSize && address - kBase <= kBlockSize - length;
  }
};

// The data length goes into the block's header and is independent of any length encoded in the
// CDB, so a test can make the two disagree.
struct Command {
  std::vector<std::uint8_t> cdb;
  std::uint8_t direction;
  std::uint32_t dataLength;
};

// The allocation length 0x2C in the CDB is the same 44 bytes as the data length.
Command Inquiry() { return {{0x12, 0, 0, 0, 0x2C, 0}, sptd::kDirectionIn, 44}; }
// The block count is stored high byte first in CDB bytes 7 and 8, and the address stays 0. Eight
// blocks of 2048 bytes make 16384, but the data length is passed separately so that the limit
// tests can vary it alone.
Command Read10(std::uint16_t blocks, std::uint32_t dataLength) {
  return {{0x28, 0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(blocks >> 8),
           static_cast<std::uint8_t>(blocks), 0},
          sptd::kDirectionIn,
          dataLength};
}
class PassThroughDeviceTest : public ::testing::Test {
 protected:
  // With one attention pending, the first READ(10) ends in a check condition instead of data. The
  // drive has to exist before Rebuild, which binds the device to it.
  explicit PassThroughDeviceTest(std::uint16_t attentions = 1) {
    sim::DriveConfig config;
    config.powerOnAttentions = attentions;
    drive = std::make_unique<sim::VirtualDrive>(config);
    Rebuild(kDefaultTransferLimit);
  }

  // Replaces the device but keeps the drive. The new device has seen no caller yet, so its first
  // request counts as coming from a new one.
  void Rebuild(std::uint32_t limit) {
    device = std::make_unique<PassThroughDevice>(*drive, limit);
  }

  // Lays the block out in the caller's memory as the program does: zeroed,
  // the header, the sense area, the data pointer into the block itself; the
  // rest of the block carries a marker to show stray writes.
  void Prepare(const Command& command) {
    // The first fill clears the whole block and the second marks everything from byte 72 on, which
    // leaves the header and the sense area zeroed. Both erase earlier contents, so test data and
    // field changes have to be written after Prepare.
    std::fill(caller.bytes.begin(), caller.bytes.end(), 0);
    std::fill(caller.bytes.begin() + kSenseOffset + kSenseSize, caller.bytes.end(), kMarker);
    std::uint8_t* b = caller.bytes.data();
    b[sptd::kLength] = sptd::kSize;
    b[sptd::kTargetId] = 1;
    b[sptd::kCdbLength] = static_cast<std::uint8_t>(command.cdb.size());
    b[sptd::kSenseInfoLength] = kSenseSize;
    b[sptd::kDataIn] = command.direction;
    PutLe32(b + sptd::kDataTransferLength, command.dataLength);
    PutLe32(b + sptd::kTimeOutValue, 200);
    // The data pointer is an address in the caller's memory, here 0x00400060, while the sense
    // location below is an offset from the start of the block.
    PutLe32(b + sptd::kDataBuffer, kBase + kDataOffset);
    PutLe32(b + sptd::kSenseInfoOffset, kSenseOffset);
    std::memcpy(b + sptd::kCdb, command.cdb.data(), command.cdb.size());
  }

  // The system buffer starts as a copy of the caller's block; what the
  // device says it returned is copied back over the caller's block.
  Answer Call(std::uint32_t code = kIoctlScsiPassThroughDirect, std::uint32_t inLength = kBlockSize,
              std::uint32_t outLength = kBlockSize, std::uint32_t callerId = kCaller) {
    // The buffer has the full block size whatever lengths are passed, so a test can announce a
    // short input or output without shrinking the memory behind it.
    std::vector<std::uint8_t> system(caller.bytes);
    // The fixed time in milliseconds, 1700000000042, is what makes the log text predictable: it
    // prints as 1700000000.042.
    const Answer answer = device->DeviceControl(code, system.data(), inLength, outLength,
                                                callerId, caller, 1700000000042ull, &line);
    // A failed request copies nothing back, so the block keeps what the test put there. After a
    // success with 72 bytes returned, the data at offset 96 is left as the device wrote it through
    // CallerMemory; a larger count would put the old markers from the system buffer over it.
    if (answer.outcome == Outcome::Success) {
      std::memcpy(caller.bytes.data(), system.data(), answer.information);
    }
    return answer;
  }

  // Lays the block out afresh, so a test that changes a field has to use Prepare and Call instead.
  // The counters, the fail flags and the state of the drive are not reset.
  Answer Send(const Command& command, std::uint32_t callerId = kCaller) {
    Prepare(command);
    return Call(kIoctlScsiPassThroughDirect, kBlockSize, kBlockSize, callerId);
  }

  std::uint8_t* Block() { return caller.bytes.data(); }
  std::uint8_t* Data() { return caller.bytes.data() + kDataOffset; }
  std::uint8_t* Sense() { return caller.bytes.data() + kSenseOffset; }
  std::string Line() const { return line.Text(); }

  // Declared before the device, which is built on a reference to it: members are destroyed in
  // reverse order, so the device goes first.
  std::unique_ptr<sim::VirtualDrive> drive;
  std::unique_ptr<PassThroughDevice> device;
  CallerBlock caller;
  LogLine line;
};

// With no power-on attention pending, the first READ(10) already returns good status, which the
// limit tests rely on.
class QuietDriveTest : public PassThroughDeviceTest {
 protected:
  QuietDriveTest() : PassThroughDeviceTest(0) {}
};

// INQUIRY succeeds although a power-on attention is pending, and leaves it pending for a later
// command.
TEST_F(PassThroughDeviceTest, InquiryReplyLandsInTheCallersBlockAndSurvivesTheCopyBack) {
  const Answer answer = Send(Inquiry());

  ASSERT_EQ(answer.outcome, Outcome::Success);
  // Header and sense only: the data area inside the block is not returned.
  EXPECT_EQ(answer.information, kSenseOffset + kSenseSize);
  EXPECT_EQ(Block()[sptd::kScsiStatus], sim::kScsiGood);
  EXPECT_EQ(GetLe32(Block() + sptd::kDataTransferLength), 44u);
  // The caller offered 24 sense bytes; the field comes back as the number delivered, which is 0
  // for a good status.
  EXPECT_EQ(Block()[sptd::kSenseInfoLength], 0);
  // The low five bits of the first INQUIRY byte are the device type, and 5 stands for a CD/DVD
  // drive.
  EXPECT_EQ(Data()[0] & 0x1F, 5);
  // Three fixed-width INQUIRY fields without separators: 8 characters of vendor, 16 of product and
  // 4 of revision, together 28. The text therefore ends in the revision 1A12.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Data()) + 8, 28),
            "VANTRIX OPTIC-RW QK-44101A12");
  // Nothing written outside the reply: the gap before it and everything after.
  for (std::uint32_t i = kSenseOffset + kSenseSize; i < kDataOffset; ++i) {
    ASSERT_EQ(Block()[i], kMarker) << "byte " << i;
  }
  for (std::uint32_t i = kDataOffset + 44; i < kBlockSize; ++i) {
    ASSERT_EQ(Block()[i], kMarker) << "byte " << i;
  }
  EXPECT_EQ(caller.reads, 0) << "a data-in command needs nothing of the caller's";
}

TEST_F(PassThroughDeviceTest, CheckConditionReturnsTheSenseBytesTheCallerAskedFor) {
  struct Case {
    std::uint8_t senseLength;
    std::uint32_t information;
    std::uint8_t returned;
  };
  // The returned byte count is 48 plus the length asked for, while the sense length comes back as
  // the smaller of that length and the drive's 18 bytes. Asking for 24 gives 72 and 18, with six
  // zero bytes of filling; asking for 14 gives 62 and 14, with ten bytes left alone.
  const Case cases[] = {{24, 72, 18}, {14, 62, 14}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sense length " << int(c.senseLength));
    // The second case comes from the same caller, so the device would not power the drive on by
    // itself, and the READ would succeed without any sense data.
    drive->PowerOn();  // one power-on unit attention pending again
    Prepare(Read10(1, 2048));
    Block()[sptd::kSenseInfoLength] = c.senseLength;
    // Prepare zeroes the sense area; the marker is needed to tell zeros the device wrote from
    // bytes it never touched.
    std::fill(Sense(), Sense() + kSenseSize, kMarker);
    const Answer answer = Call();

    ASSERT_EQ(answer.outcome, Outcome::Success);
    EXPECT_EQ(answer.information, c.information);
    EXPECT_EQ(Block()[sptd::kScsiStatus], sim::kScsiCheckCondition);
    EXPECT_EQ(Block()[sptd::kSenseInfoLength], c.returned);
    EXPECT_EQ(GetLe32(Block() + sptd::kDataTransferLength), 0u);
    // Fixed-format sense for a current error: key 6 is a unit attention, and code 29/00 reports a
    // power-on or reset.
    EXPECT_EQ(Sense()[0], 0x70);
    EXPECT_EQ(Sense()[2] & 0x0F, 6);
    EXPECT_EQ(Sense()[12], 0x29);
    EXPECT_EQ(Sense()[13], 0x00);
    // The asked-for area is filled (zeros past the drive's 18 bytes), and
    // nothing beyond it is touched.
    for (std::uint32_t i = c.returned; i < c.senseLength; ++i) {
      EXPECT_EQ(Sense()[i], 0) << "sense byte " << i;
    }
    for (std::uint32_t i = c.senseLength; i < kSenseSize; ++i) {
      EXPECT_EQ(Sense()[i], kMarker) << "sense byte " << i;
    }
    EXPECT_EQ(Data()[0], kMarker) << "no data moved";
  }
}

TEST_F(PassThroughDeviceTest, DataOutIsReadFromTheCallerAndTheQueryAnsweredBack) {
  // The identity query: SEND DIAGNOSTIC with the vendor page, then the reply.
  Prepare({{0x1D, 0x00, 0, 0, 8, 0}, sptd::kDirectionOut, 8});
  // Bytes 2 and 3 hold the page length 4, which counts what follows the 4-byte page header, so the
  // page is 8 bytes long, as both the CDB and the data length say.
  const std::uint8_t page[8] = {0x88, 0x00, 0x00, 0x04, 0x00, 0x40, 0x00, 0x00};
  // The page has to be copied in after Prepare and sent with Call, because Send would lay the
  // block out again and replace it with markers.
  std::memcpy(Data(), page, sizeof page);
  Answer answer = Call();
  ASSERT_EQ(answer.outcome, Outcome::Success);
  EXPECT_EQ(Block()[sptd::kScsiStatus], sim::kScsiGood);
  EXPECT_EQ(caller.reads, 1);
  EXPECT_EQ(caller.writes, 0) << "a data-out command writes nothing back";
  EXPECT_NE(Line().find(" page 88 40/00 length 0004 -> good moved 8"), std::string::npos)
      << Line();

  // Comes from the same caller as the query, so no power-on falls between the two. CDB bytes 3 and
  // 4 allow 0x0010 = 16 reply bytes, which makes Data()[16] the first byte that must stay marked.
  answer = Send({{0x1C, 0x00, 0x88, 0x00, 0x10, 0x00}, sptd::kDirectionIn, 16});
  ASSERT_EQ(answer.outcome, Outcome::Success);
  EXPECT_EQ(Block()[sptd::kScsiStatus], sim::kScsiGood);
  EXPECT_EQ(Data()[0], 0x88);
  EXPECT_EQ(Data()[5], 0x40);
  // The reply carries the two-character tag and the four-character revision directly after each
  // other, in bytes 6 to 11.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Data()) + 6, 6), "pm1A12");
  EXPECT_EQ(Data()[16], kMarker);
}

TEST_F(PassThroughDeviceTest, UnspecifiedDirectionMovesDataBothWays) {
  // A raw CDB goes without a stated direction: the device fetches the
  // caller's bytes and returns what the drive filled.
  Prepare({{0x12, 0, 0, 0, 0x2C, 0}, sptd::kDirectionUnspecified, 44});
  const Answer answer = Call();
  ASSERT_EQ(answer.outcome, Outcome::Success);
  EXPECT_EQ(caller.reads, 1);
  EXPECT_EQ(caller.writes, 1);
  EXPECT_EQ(caller.lastWriteLength, 44u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(Data()) + 8, 8), "VANTRIX ");
}

// The last field tells whether the request should reach the drive or be refused before it.
struct LimitCase {
  const char* name;
  std::uint32_t limit;
  std::uint32_t dataLength;
  bool sent;
};

class TransferLimitTest : public QuietDriveTest,
                          public ::testing::WithParamInterface<LimitCase> {};

TEST_P(TransferLimitTest, DataAboveTheLimitIsRefusedBeforeTheDrive) {
  const LimitCase& c = GetParam();
  Rebuild(c.limit);
  // Counting commands on both sides of the request shows that an accepted one is passed on exactly
  // once and a refused one not at all.
  const std::uint32_t before = drive->CommandCount();
  // The CDB asks for 8 blocks in every case; the data length in the header alone decides the
  // outcome.
  const Answer answer = Send(Read10(8, c.dataLength));

  if (c.sent) {
    ASSERT_EQ(answer.outcome, Outcome::Success);
    EXPECT_EQ(drive->CommandCount(), before + 1);
    EXPECT_EQ(Block()[sptd::kScsiStatus], sim::kScsiGood);
  } else {
    EXPECT_EQ(answer.outcome, Outcome::InvalidParameter);
    EXPECT_EQ(answer.information, 0u);
    EXPECT_EQ(drive->CommandCount(), before);
    EXPECT_EQ(caller.reads + caller.writes, 0);
    EXPECT_NE(Line().find("refused: data length above the transfer limit"), std::string::npos);
  }
}

// The limit is inclusive: 16384 passes and 16385 does not. In the last case the configured limit
// is four times the staging capacity, so one byte above that capacity is refused by the buffer's
// size and not by the configured number, with the same log text.
INSTANTIATE_TEST_SUITE_P(
    Limits, TransferLimitTest,
    ::testing::Values(LimitCase{"AtTheLimit", 16384, 16384, true},
                      LimitCase{"OneAbove", 16384, 16385, false},
                      LimitCase{"BlockPageUnderDefault", kDefaultTransferLimit, 0x8008, true},
                      LimitCase{"ZeroLimitWithData", 0, 1, false},
                      LimitCase{"AboveTheStagingBuffer", 4 * kStagingCapacity,
                                kStagingCapacity + 1, false}),
    [](const ::testing::TestParamInfo<LimitCase>& info) { return info.param.name; });

// A length of 0 is not above a limit of 0, so commands that move no data still work on a device
// that allows none.
TEST_F(QuietDriveTest, ACommandWithoutDataPassesAZeroLimit) {
  Rebuild(0);
  const Answer answer = Send({{0x00, 0, 0, 0, 0, 0}, sptd::kDirectionUnspecified, 0});
  ASSERT_EQ(answer.outcome, Outcome::Success);
  EXPECT_EQ(Block()[sptd::kScsiStatus], sim::kScsiGood);
}

TEST_F(PassThroughDeviceTest, MalformedBlocksAreRefusedWithoutReachingTheDrive) {
  // A case alters one field or one length of an otherwise acceptable request, so the refusal can
  // be put down to that change.
  struct Case {
    const char* name;
    void (*spoil)(std::uint8_t* block);
    std::uint32_t inLength;
    std::uint32_t outLength;
  };
  // The sense cases test both ends of the range. Offset 36934 plus 24 is 36958, past the 36944
  // bytes of output. Offset 0xFFFFFFF0 plus 24 wraps to 8 in 32 bits and would look in range if
  // the sum were compared. An output of 60 holds the header but not the sense area, which ends at
  // 72.
  const Case cases[] = {
      {"length field", [](std::uint8_t* b) { b[sptd::kLength] = 40; }, kBlockSize, kBlockSize},
      {"no CDB", [](std::uint8_t* b) { b[sptd::kCdbLength] = 0; }, kBlockSize, kBlockSize},
      {"CDB above 16", [](std::uint8_t* b) { b[sptd::kCdbLength] = 17; }, kBlockSize, kBlockSize},
      {"direction 3", [](std::uint8_t* b) { b[sptd::kDataIn] = 3; }, kBlockSize, kBlockSize},
      {"sense inside the header", [](std::uint8_t* b) { PutLe32(b + sptd::kSenseInfoOffset, 40); },
       kBlockSize, kBlockSize},
      {"sense past the output",
       [](std::uint8_t* b) { PutLe32(b + sptd::kSenseInfoOffset, kBlockSize - 10); }, kBlockSize,
       kBlockSize},
      {"sense offset wrapping",
       [](std::uint8_t* b) { PutLe32(b + sptd::kSenseInfoOffset, 0xFFFFFFF0u); }, kBlockSize,
       kBlockSize},
      {"data without a pointer", [](std::uint8_t* b) { PutLe32(b + sptd::kDataBuffer, 0); },
       kBlockSize, kBlockSize},
      {"input shorter than the header", [](std::uint8_t*) {}, sptd::kSize - 1, kBlockSize},
      {"output shorter than the header", [](std::uint8_t*) {}, kBlockSize, sptd::kSize - 1},
      {"output shorter than the sense", [](std::uint8_t*) {}, kBlockSize, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    caller.reads = caller.writes = 0;
    // A data-out command makes the memory counters meaningful: were the block accepted, the device
    // would have to read the caller's 8 bytes.
    Prepare({{0x1D, 0x00, 0, 0, 8, 0}, sptd::kDirectionOut, 8});
    c.spoil(Block());
    const std::uint32_t before = drive->CommandCount();
    const Answer answer = Call(kIoctlScsiPassThroughDirect, c.inLength, c.outLength);
    EXPECT_EQ(answer.outcome, Outcome::InvalidParameter);
    EXPECT_EQ(answer.information, 0u);
    EXPECT_EQ(drive->CommandCount(), before);
    EXPECT_EQ(caller.reads + caller.writes, 0);
  }
}

TEST_F(PassThroughDeviceTest, UnreachableCallerMemoryFailsTheRequest) {
  // For a data-out command the caller's bytes are fetched before the drive is involved, so a
  // failed read leaves the command count unchanged.
  caller.failReads = true;
  std::uint32_t before = drive->CommandCount();
  Answer answer = Send({{0x1D, 0x00, 0, 0, 8, 0}, sptd::kDirectionOut, 8});
  EXPECT_EQ(answer.outcome, Outcome::InvalidUserBuffer);
  EXPECT_EQ(drive->CommandCount(), before) << "the drive never saw unread data";

  caller.failReads = false;
  caller.failWrites = true;
  answer = Send(Inquiry());
  EXPECT_EQ(answer.outcome, Outcome::InvalidUserBuffer);
  EXPECT_EQ(answer.information, 0u);
  EXPECT_NE(Line().find("caller buffer unwritable"), std::string::npos);

  // A data pointer outside the caller's memory is the same failure.
  caller.failWrites = false;
  // The pointer is replaced after Prepare, which would otherwise set it back. The new address is
  // above the base, so it is the upper bound in Inside that refuses it, with both fail flags off.
  Prepare(Inquiry());
  PutLe32(Block() + sptd::kDataBuffer, 0x10000000);
  EXPECT_EQ(Call().outcome, Outcome::InvalidUserBuffer);
}

TEST_F(PassThroughDeviceTest, FaultsOfTheDriveReachTheCaller) {
  // A fault is set up just before the INQUIRY it should hit, and names that command's opcode,
  // 0x12. A timeout fails the whole request, so no status or data reaches the block.
  drive->InjectFault(sim::Fault::Of(sim::FaultKind::Timeout, 0x12));
  Answer answer = Send(Inquiry());
  EXPECT_EQ(answer.outcome, Outcome::Timeout);
  EXPECT_EQ(answer.information, 0u);
  EXPECT_EQ(caller.writes, 0);

  sim::Fault shortReply = sim::Fault::Of(sim::FaultKind::ShortTransfer, 0x12);
  // The drive delivers 10 of the 44 bytes asked for. The header reports 10 and only those are
  // written, so the byte at index 10 keeps its marker.
  shortReply.shortLength = 10;
  drive->InjectFault(shortReply);
  answer = Send(Inquiry());
  ASSERT_EQ(answer.outcome, Outcome::Success);
  EXPECT_EQ(GetLe32(Block() + sptd::kDataTransferLength), 10u);
  EXPECT_EQ(caller.lastWriteLength, 10u);
  EXPECT_EQ(Data()[10], kMarker);

  // Unlike a timeout, busy is an answer from the drive: the request succeeds and the SCSI status
  // in the block tells the caller. No sense data comes with it.
  drive->InjectFault(sim::Fault::Of(sim::FaultKind::Busy, 0x12));
  answer = Send(Inquiry());
  ASSERT_EQ(answer.outcome, Outcome::Success);
  EXPECT_EQ(Block()[sptd::kScsiStatus], sim::kScsiBusy);
  EXPECT_EQ(Block()[sptd::kSenseInfoLength], 0);
}

TEST_F(PassThroughDeviceTest, CapabilitiesReportTheConfiguredLimit) {
  Rebuild(16384);
  // No pass-through header is laid out here: this request has an input length of 0, and its answer
  // is written over the markers.
  std::fill(caller.bytes.begin(), caller.bytes.end(), kMarker);
  Answer answer = Call(kIoctlScsiGetCapabilities, 0, caps::kSize);
  ASSERT_EQ(answer.outcome, Outcome::Success);
  EXPECT_EQ(answer.information, caps::kSize);
  EXPECT_EQ(GetLe32(Block() + caps::kLength), caps::kSize);
  EXPECT_EQ(GetLe32(Block() + caps::kMaximumTransferLength), 16384u);
  EXPECT_EQ(Block()[caps::kSize], kMarker);

  // One byte short gives an outcome of its own, distinct from the invalid parameter that a short
  // pass-through output gets.
  answer = Call(kIoctlScsiGetCapabilities, 0, caps::kSize - 1);
  EXPECT_EQ(answer.outcome, Outcome::BufferTooSmall);
  EXPECT_EQ(answer.information, 0u);

  answer = Call(0x2D1400, 0, 64);
  EXPECT_EQ(answer.outcome, Outcome::NotSupported);
  EXPECT_NE(Line().find("ioctl 2D1400 unsupported"), std::string::npos);
}

TEST_F(PassThroughDeviceTest, EachNewCallerPowersTheDriveOn) {
  struct Step {
    std::uint32_t callerId;
    std::uint8_t status;
    bool powerOn;
  };
  // Going back to caller 10 in the last step powers the drive on again, so the device compares
  // with the latest caller and keeps no list of those seen. A power-on costs its caller one check
  // condition; the next READ is already good.
  const Step steps[] = {
      {10, sim::kScsiCheckCondition, true},
      {10, sim::kScsiGood, false},
      {10, sim::kScsiGood, false},
      {11, sim::kScsiCheckCondition, true},
      {11, sim::kScsiGood, false},
      {10, sim::kScsiCheckCondition, true},
  };
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << "step " << index++);
    ASSERT_EQ(Send(Read10(1, 2048), step.callerId).outcome, Outcome::Success);
    EXPECT_EQ(Block()[sptd::kScsiStatus], step.status);
    // Compares two booleans, so a power-on note that is missing and one that should not be there
    // both fail.
    EXPECT_EQ(Line().find(" power-on") != std::string::npos, step.powerOn) << Line();
  }
}

TEST_F(PassThroughDeviceTest, LogLineNamesTimeCallerCdbLengthsAndResult) {
  // The order of the three commands matters. The first is from a new caller and logs the power-on;
  // INQUIRY leaves the attention pending, READ(10) takes it and logs check 6/29/00, and the third
  // command then finds the drive ready.
  Send(Inquiry());
  EXPECT_EQ(Line(), "1700000000.042 pid 7 power-on ptd cdb 12 00 00 00 2C 00 in 44 -> good moved 44");
  Send(Read10(1, 2048));
  EXPECT_EQ(Line(),
            "1700000000.042 pid 7 ptd cdb 28 00 00 00 00 00 00 00 01 00 in 2048 -> check 6/29/00 "
            "moved 0");
  Send({{0x1E, 0, 0, 0, 1, 0}, sptd::kDirectionUnspecified, 0});
  EXPECT_EQ(Line(), "1700000000.042 pid 7 ptd cdb 1E 00 00 00 01 00 none 0 -> good moved 0");
}

TEST(LogLineTest, LongTextIsCutAtTheCapacityAndStaysTerminated) {
  LogLine line;
  const std::string chunk(100, 'x');
  // Four chunks and nine digits come to 409 characters, more than the line holds. One place is
  // kept for the terminator, so the length stops at the capacity less one, and strlen agreeing
  // shows that the terminator is there.
  for (int i = 0; i < 4; ++i) line.Append(chunk.c_str());
  line.AppendDecimal(123456789);
  EXPECT_EQ(line.Length(), LogLine::kCapacity - 1);
  EXPECT_EQ(std::strlen(line.Text()), LogLine::kCapacity - 1);

  LogLine numbers;
  numbers.AppendDecimal(0);
  numbers.Append(" ");
  // The second argument is a minimum width filled with zeros: 7 at width 3 gives 007.
  numbers.AppendDecimal(7, 3);
  numbers.Append(" ");
  // The largest 64-bit value, 20 digits long.
  numbers.AppendDecimal(18446744073709551615ull);
  numbers.Append(" ");
  numbers.AppendHex(0x4D014, 5);
  numbers.Append(" ");
  // A width smaller than the number cuts nothing: six digits at width 5 are printed in full, as
  // are eight at width 1 below.
  numbers.AppendHex(0x2D1400, 5);
  numbers.Append(" ");
  numbers.AppendHex(0x6, 2);
  numbers.Append(" ");
  numbers.AppendHex(0xFFFFFFFFu, 1);
  EXPECT_STREQ(numbers.Text(), "0 007 18446744073709551615 4D014 2D1400 06 FFFFFFFF");
}

class StateKeeperTest : public ::testing::Test {
 protected:
  std::unique_ptr<StateKeeper> keeper = std::make_unique<StateKeeper>();
  sim::VirtualDrive drive;
};

TEST_F(StateKeeperTest, HandsOutTheStateOnlyWhenItChanged) {
  std::uint32_t length = 0;
  ASSERT_NE(keeper->Changed(drive, &length), nullptr) << "nothing written yet";
  EXPECT_EQ(length, sim::kStateSize);
  // Written confirms the state last handed out; until then Changed keeps offering it.
  keeper->Written();
  EXPECT_EQ(keeper->Changed(drive, &length), nullptr);

  // A READ(10) that takes the power-on unit attention changes the state.
  std::uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  std::uint8_t data[2048];
  sim::ScsiRequest request;
  request.cdb = cdb;
  request.cdbLength = 10;
  request.data = data;
  request.dataLength = sizeof data;
  sim::ScsiResult result;
  drive.Execute(request, &result);
  // Makes sure the READ really took the attention; without that the state might be unchanged and
  // the next expectation would mean nothing.
  ASSERT_EQ(result.status, sim::kScsiCheckCondition);
  // Asking twice without Written in between shows that handing the state out does not mark it as
  // saved, so a caller whose write failed gets it again.
  EXPECT_NE(keeper->Changed(drive, &length), nullptr);
  // Not confirmed as written: still handed out.
  EXPECT_NE(keeper->Changed(drive, &length), nullptr);
  keeper->Written();
  EXPECT_EQ(keeper->Changed(drive, &length), nullptr);
}

TEST_F(StateKeeperTest, LoadTakesOnlyAStateTheDriveWrote) {
  sim::DriveConfig older;
  // Copies five bytes to include the terminating zero. The revision differs from the default 1A12,
  // so a successful load is visible in the drive.
  std::memcpy(older.revision, "1A13", 5);
  sim::VirtualDrive saved(older);
  std::uint32_t capacity = 0;
  // Loading takes three steps in order: get the keeper's buffer, fill it, then call Load with the
  // number of bytes filled in. Here another drive fills it directly in place of a file.
  std::uint8_t* buffer = keeper->LoadBuffer(&capacity);
  ASSERT_GE(capacity, sim::kStateSize);
  const std::uint32_t length = saved.SaveState(buffer, capacity);
  ASSERT_EQ(length, sim::kStateSize);

  ASSERT_TRUE(keeper->Load(drive, length));
  EXPECT_STREQ(drive.Revision(), "1A13");
  std::uint32_t changed = 0;
  EXPECT_EQ(keeper->Changed(drive, &changed), nullptr) << "the loaded bytes count as written";

  StateKeeper other;
  buffer = other.LoadBuffer(&capacity);
  // The whole buffer is filled with bytes that are no saved state, so a load of the right size has
  // to fail on its content. The other two lengths are wrong in themselves: empty, and one more
  // than the buffer holds.
  std::memset(buffer, 0x5A, capacity);
  sim::VirtualDrive fresh;
  EXPECT_FALSE(other.Load(fresh, sim::kStateSize));
  EXPECT_FALSE(other.Load(fresh, 0));
  EXPECT_FALSE(other.Load(fresh, capacity + 1));
  // A rejected load must leave the drive as it was, still with its default revision.
  EXPECT_STREQ(fresh.Revision(), "1A12");
  EXPECT_NE(other.Changed(fresh, &changed), nullptr) << "a rejected file counts as not written";
}

}  // namespace
}  // namespace fwu::ntdriver

// The pass-through transport against the seam double and virtual drives: the
// scan, the transfer limits, the request block as the driver receives it, the
// refusals, the retries and every failure text.
#include "drive/PassThroughTransport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drive/DriveBus.h"
#include "drive/ScsiPassThrough.h"
#include "drive/TransportPeek.h"
#include "firmware/FirmwareRecord.h"
#include "sim/FakePassThroughApi.h"
#include "sim/InquiryReply.h"
#include "sim/ScriptedSystem.h"
#include "sim/VirtualDrive.h"
#include "tests/drive/DriveListing.h"

namespace fwu {
namespace {

using sim::Fault;
using sim::FaultKind;
using sim::FakePassThroughApi;
using sim::InquiryReply;
using sim::VirtualDrive;

// The text of a listing is the letter and colon, three spaces, then the INQUIRY fields without
// separators: vendor (8 characters), product (16) and revision (4). That makes 2 + 3 + 8 + 16 + 4
// = 33 characters, so the 1A12 at the end is the revision and not part of the model.
constexpr char kEntryOnE[] = "E:   VANTRIX OPTIC-RW QK-44101A12";

// The header is copied out because the recorded block is a plain byte vector, which should not be
// read through a struct pointer. The block must hold at least a whole header.
ScsiPassThroughDirect HeaderOf(const FakePassThroughApi::Request& request) {
  ScsiPassThroughDirect header;
  std::memcpy(&header, request.block.data(), sizeof header);
  return header;
}

// Bytes 8, 0, 0, 0 give 8. The top byte is widened to unsigned before its shift, since a value of
// 0x80 or more would otherwise be shifted into the sign bit of an int. The caller keeps at + 3
// inside the vector.
std::uint32_t Le32At(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) |
         (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// The offset of the data pointer inside the recorded block.
std::uint32_t DataOffsetOf(const FakePassThroughApi::Request& request) {
  // The pointer field is an absolute 32-bit address in the block as it was sent, not in the
  // recorded copy, so it is measured against the address noted at the time of the request. Both
  // sides are cut to 32 bits and the unsigned difference is still right.
  return HeaderOf(request).dataBuffer - static_cast<std::uint32_t>(request.blockAddress);
}


// Drives the transport mostly through the bus, with the fake api standing where the system calls
// would be. The member order matters, since the transport is built on the api and the bus on the
// transport. In the tests status 0x01 is success, 0x04 a request that was tried and failed, 0xE6 a
// data length refused beforehand and 0xFD a refusal because another command is running.
class PassThroughTest : public ::testing::Test {
 protected:
  FakePassThroughApi api;
  PassThroughTransport transport{api, 1252};
  DriveBus bus{transport};
  VirtualDrive drive;
  // Larger than the 36944-byte request block, so a test can pass a length beyond what the block
  // takes and still point at memory it owns.
  std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(40000, 0);

  // Runs after each test of the fixture and covers only the shared api. A test that builds its own
  // fake has to check the handles of that one itself.
  void TearDown() override { EXPECT_EQ(api.OpenHandles(), 0) << "a device handle was left open"; }

  // Brings the fixture to a selected drive on E with empty records, so that a test's counts of
  // opens, closes and requests start at zero. The transfer limit is read during the scan, so a
  // test that wants another limit sets it before this call. A failed assertion in here leaves only
  // this helper, not the calling test.
  void ListOnE() {
    api.AttachDrive('E', &drive);
    ASSERT_EQ(test::ScanAndSelect(bus), 1u);
    api.ClearRecords();
    drive.ClearLog();
  }

  // Needs at least one recorded request, and is to be read before another command is sent or the
  // records are cleared. After a retry it is the last attempt.
  const FakePassThroughApi::Request& LastRequest() const { return api.Requests().back(); }
  // Gives the additional sense code and its qualifier in decimal, whereas the error texts show
  // them in hex: 0x3A and 0x01 are "58/1" here and "3A-01" there. "0/0" means that no sense came
  // with the outcome.
  static std::string Sense(const CommandOutcome& outcome) {
    return std::to_string(outcome.Asc()) + "/" + std::to_string(outcome.Ascq());
  }
};

// --- scan -----------------------------------------------------------------

TEST_F(PassThroughTest, NoCdromLetterListsNothingAndOpensNoDevice) {
  api.SetDriveType('C', kDriveFixed);
  api.SetDriveType('D', 2);  // removable
  EXPECT_TRUE(bus.ScanDevices().empty());
  EXPECT_TRUE(api.Opens().empty());
  // Each letter is asked for its type exactly once, in order and without a trailing backslash. The
  // type alone rules a letter out, so a fixed or removable disk is not opened even to be
  // identified.
  ASSERT_EQ(api.DriveTypeQueries().size(), 26u);
  EXPECT_EQ(api.DriveTypeQueries().front(), "A:");
  EXPECT_EQ(api.DriveTypeQueries().back(), "Z:");
}

TEST_F(PassThroughTest, ListsTheSupportedDriveByLetterAndOpensItAsDevice) {
  api.AttachDrive('E', &drive);
  const DriveList drives = bus.ScanDevices();
  EXPECT_EQ(test::ListTexts(drives), (std::vector<std::string>{kEntryOnE}));
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(drives[0].address.bus, DriveBusKind::PassThrough);
  EXPECT_EQ(drives[0].address.driveLetter, 'E');
  EXPECT_EQ(drives[0].address.slot, 0);
  EXPECT_EQ(drives[0].revision, "1A12");
  // A scan leaves no drive selected, even when it finds only one. Until SelectDevice is called the
  // current slot stays the one used for probing.
  EXPECT_EQ(TransportPeek::CurrentSlot(transport), kProbeSlot);
  ASSERT_EQ(api.Opens().size(), 2u);  // the INQUIRY and the capabilities query
  // Both opens must look the same: read and write access, shared for reading and writing, on a
  // device that already exists. The path is the device form of the letter, without a trailing
  // backslash, which would name the root directory instead.
  for (const FakePassThroughApi::OpenCall& open : api.Opens()) {
    EXPECT_EQ(open.path, "\\\\.\\E:");
    EXPECT_EQ(open.access, 0xC0000000u);
    EXPECT_EQ(open.shareMode, 3u);
    EXPECT_EQ(open.creationDisposition, 3u);
    EXPECT_EQ(open.flags, 0u);
  }
  EXPECT_EQ(api.Closes(), 2);
  const ScsiPassThroughDirect inquiry = HeaderOf(api.Requests().at(0));
  // The allocation length in byte 4 of the command, 0x2C, is 44 and has to agree with the transfer
  // length of the block. It reaches past the revision, which ends at byte 35.
  EXPECT_EQ(std::vector<std::uint8_t>(inquiry.cdb, inquiry.cdb + 6),
            (std::vector<std::uint8_t>{0x12, 0x00, 0x00, 0x00, 0x2C, 0x00}));
  EXPECT_EQ(inquiry.dataTransferLength, 44u);
}

TEST_F(PassThroughTest, InquiryAnswersDecideListingAndEntry) {
  struct InquiryCase {
    const char* name;
    std::vector<std::uint8_t> reply;
    bool listed;
    std::string entry;
  };
  std::vector<std::uint8_t> noZero = InquiryReply(5, "VANTRIX ", "OPTIC-RW QK-4410", "1A12");
  // Fills everything behind the revision, so no zero byte ends the text. The entry must then stop
  // after four revision characters by count and not run on into the X bytes.
  for (int i = 36; i < 96; ++i) noZero[i] = 'X';
  const std::string odd = std::string("\x01\x7F\xFF\x1B\r\n\t", 7) + " ";
  // The device type is the low five bits of byte 0, so 0x25 counts as 5. Types 4, 5 and 7 pass,
  // and the 16 product bytes must then match exactly, while the vendor is not compared. A reply of
  // 20 bytes breaks off inside the product and is dropped; one of 32 bytes ends just before the
  // revision and is listed without it. In the last case the zero byte after VAN ends the text, yet
  // the drive is listed because its product still matches.
  const InquiryCase cases[] = {
      {"cd-rom type", InquiryReply(5, "VANTRIX ", "OPTIC-RW QK-4410", "1A12"), true, kEntryOnE},
      {"worm type", InquiryReply(4, "VANTRIX ", "OPTIC-RW QK-4410", "1A12"), true, kEntryOnE},
      {"optical memory type", InquiryReply(7, "VANTRIX ", "OPTIC-RW QK-4410", "1A12"), true,
       kEntryOnE},
      {"type bits under a qualifier", InquiryReply(0x25, "VANTRIX ", "OPTIC-RW QK-4410", "1A12"),
       true, kEntryOnE},
      {"direct-access type", InquiryReply(0, "VANTRIX ", "OPTIC-RW QK-4410", "1A12"), false, ""},
      {"no device type", InquiryReply(0x1F, "VANTRIX ", "OPTIC-RW QK-4410", "1A12"), false, ""},
      {"other vendor", InquiryReply(5, "ACME    ", "OPTIC-RW QK-4410", "1A12"), true,
       "E:   ACME    OPTIC-RW QK-44101A12"},
      {"other product", InquiryReply(5, "VANTRIX ", "OPTIC-RW QK-4411", "1A12"), false, ""},
      {"model cut by a zero byte",
       InquiryReply(5, "VANTRIX ", std::string("OPTIC-RW\0QK-4410", 16), "1A12"), false, ""},
      {"model pushed past 16 characters", InquiryReply(5, "VANTRIX ", " OPTIC-RW QK-441", "1A12"),
       false, ""},
      {"short reply without the product", InquiryReply(5, "VANTRIX ", "OPTIC-RW QK-4410", "1A12", 20),
       false, ""},
      {"short reply without the revision",
       InquiryReply(5, "VANTRIX ", "OPTIC-RW QK-4410", "1A12", 32), true,
       "E:   VANTRIX OPTIC-RW QK-4410"},
      {"no zero byte anywhere", noZero, true, kEntryOnE},
      {"non-printable vendor bytes", InquiryReply(5, odd, "OPTIC-RW QK-4410", "1A12"), true,
       "E:   " + odd + "OPTIC-RW QK-44101A12"},
      {"vendor cut short", InquiryReply(5, std::string("VAN\0\0\0\0\0", 8), "OPTIC-RW QK-4410", "1A12"),
       true, "E:                VAN"},
  };
  for (const InquiryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case has its own drive, api and transport, so neither a reply nor a list carries over
    // from the case before.
    VirtualDrive answering;
    answering.SetInquiryData(c.reply.data(), static_cast<std::uint32_t>(c.reply.size()));
    FakePassThroughApi letters;
    letters.AttachDrive('E', &answering);
    PassThroughTransport scanner(letters, 1252);
    const DriveList drives = scanner.ScanDevices();
    // Must be fatal, because the first text is read below whenever the case expects a listing.
    ASSERT_EQ(drives.size(), c.listed ? 1u : 0u);
    if (c.listed) {
      EXPECT_EQ(test::ListTexts(drives)[0], c.entry);
      EXPECT_LE(test::ListTexts(drives)[0].size(), 33u);
    }
    EXPECT_EQ(letters.OpenHandles(), 0);
  }
}

TEST_F(PassThroughTest, UnitAttentionOnTheFirstInquiryIsRetriedAndTheDriveListed) {
  drive.InjectFault(Fault::UnitAttention(0x12, 1));
  api.AttachDrive('E', &drive);
  EXPECT_EQ(test::ListTexts(bus.ScanDevices()), (std::vector<std::string>{kEntryOnE}));
  // The first INQUIRY meets the one injected attention and the second succeeds, which makes two in
  // the drive's log.
  EXPECT_EQ(drive.CountLogged(0x12), 2u);
}

TEST_F(PassThroughTest, InquiryThatKeepsFailingIsNotListed) {
  struct FailCase {
    const char* name;
    Fault fault;
    std::uint32_t attempts;
  };
  // Only a unit attention is worth repeating, and it is given up after seven sends. The other
  // failures end the probe of the letter at the first attempt.
  const FailCase cases[] = {
      {"unit attention for ever", Fault::UnitAttention(0x12, sim::kFaultAlways), 7},
      {"illegal request", Fault::Check(0x12, 5, 0x24, 0, sim::kFaultAlways), 1},
      {"busy", Fault::Of(FaultKind::Busy, 0x12, sim::kFaultAlways), 1},
      {"time-out", Fault::Of(FaultKind::Timeout, 0x12, sim::kFaultAlways), 1},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualDrive failing;
    failing.InjectFault(c.fault);
    FakePassThroughApi letters;
    letters.AttachDrive('E', &failing);
    PassThroughTransport scanner(letters, 1252);
    EXPECT_TRUE(scanner.ScanDevices().empty());
    EXPECT_EQ(failing.CountLogged(0x12), c.attempts);
    // Each attempt opens the device anew. The equal count also shows that the capabilities are not
    // queried for a drive that never answered its INQUIRY, as that would be one more open.
    EXPECT_EQ(static_cast<int>(letters.Opens().size()), static_cast<int>(c.attempts));
    EXPECT_EQ(letters.OpenHandles(), 0);
  }
}

TEST_F(PassThroughTest, ScanKeepsLetterOrderAndSelectionReachesTheChosenDrive) {
  VirtualDrive otherModel;
  otherModel.SetInquiryData(InquiryReply(5, "VANTRIX ", "OPTIC-RW QK-4400", "1A12").data(), 96);
  sim::DriveConfig newer;
  // Five bytes, so that the terminating zero is copied along with the four characters.
  std::memcpy(newer.revision, "1A14", 5);
  VirtualDrive second(newer);
  api.AttachDrive('D', &otherModel);
  api.AttachDrive('E', &drive);
  api.SetDriveType('F', kDriveFixed);
  api.AttachDrive('G', &second);
  const DriveList drives = bus.ScanDevices();
  // Slots are given to listed drives only. D has another model and F is a fixed disk, so E takes
  // slot 0 and G takes slot 1, with no gaps for the letters passed over.
  EXPECT_EQ(test::ListTexts(drives),
            (std::vector<std::string>{kEntryOnE, "G:   VANTRIX OPTIC-RW QK-44101A14"}));
  ASSERT_EQ(drives.size(), 2u);
  bus.SelectDevice(drives[1]);
  // Descriptions the scan did not give are ignored.
  DriveDescription outside = drives[1];
  outside.address.slot = 2;
  DriveDescription otherLetter = drives[1];
  otherLetter.address.driveLetter = 'D';
  DriveDescription otherBus = drives[0];
  otherBus.address.bus = DriveBusKind::Aspi;
  // Each of these differs from the scan's list in one respect or is empty: slot 2 lies beyond the
  // two drives listed, slot 1 belongs to G and not to D, and the third names the other bus. An
  // ignored description must leave the earlier choice in force, not clear it.
  for (const DriveDescription& ignored : {outside, otherLetter, otherBus, DriveDescription()}) {
    bus.SelectDevice(ignored);
  }
  EXPECT_EQ(TransportPeek::CurrentSlot(transport), 1);
  drive.ClearLog();
  second.ClearLog();
  // The slot number alone would not prove where commands go, so the logs of both drives are
  // compared after sending one.
  EXPECT_EQ(bus.TestUnitReady().status, 0x01);
  EXPECT_EQ(second.CountLogged(0x00), 1u);
  EXPECT_EQ(drive.CountLogged(0x00), 0u);

  // A later scan that finds fewer drives shortens the list.
  api.SetDriveType('G', kDriveFixed);
  ASSERT_EQ(bus.ScanDevices().size(), 1u);
  // This description was good for the first scan only. The new scan has already dropped the
  // selection, and the stale entry must not bring it back.
  bus.SelectDevice(drives[1]);
  EXPECT_EQ(TransportPeek::CurrentSlot(transport), kProbeSlot) << "G is no longer listed";
}

TEST_F(PassThroughTest, NothingOfTheScanIsLeftForTheNextCommand) {
  ListOnE();
  std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 44, 0};
  // The command asks for 44 bytes but the caller passes no buffer. A length of 44 in the block
  // would be left over from the scan's own INQUIRY, so it has to be 0.
  EXPECT_EQ(bus.ExecuteCdb6(inquiry, 0).status, 0x01);
  EXPECT_EQ(HeaderOf(LastRequest()).dataTransferLength, 0u);
}

// --- transfer limits --------------------------------------------------------

TEST_F(PassThroughTest, TransferLimitComesFromTheCapabilitiesCappedOrDefaulted) {
  struct LimitCase {
    const char* name;
    std::function<void(FakePassThroughApi&)> setUp;
    std::uint32_t limit;
  };
  // A reported value is taken as it stands up to 131072, and 1048576 is cut to that. When the
  // query itself fails the limit is 65536, but when the device cannot be opened for the query it
  // is 0. The last argument of FailOpen lets one open through first, so the INQUIRY still succeeds
  // and the drive is listed.
  const LimitCase cases[] = {
      {"1 MiB is capped", [](FakePassThroughApi& a) { a.SetMaximumTransferLength('E', 1048576); },
       131072},
      {"128 KiB", [](FakePassThroughApi& a) { a.SetMaximumTransferLength('E', 131072); }, 131072},
      {"16 KiB", [](FakePassThroughApi& a) { a.SetMaximumTransferLength('E', 16384); }, 16384},
      {"zero", [](FakePassThroughApi& a) { a.SetMaximumTransferLength('E', 0); }, 0},
      {"query fails", [](FakePassThroughApi& a) { a.FailCapabilities('E', sim::kErrorInvalidFunction); },
       65536},
      {"open fails after the inquiry",
       [](FakePassThroughApi& a) { a.FailOpen('E', sim::kErrorAccessDenied, 1); }, 0},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakePassThroughApi letters;
    letters.AttachDrive('E', &drive);
    c.setUp(letters);
    PassThroughTransport scanner(letters, 1252);
    ASSERT_EQ(scanner.ScanDevices().size(), 1u)
        << "a drive whose limit cannot be read stays listed";
    EXPECT_EQ(TransportPeek::TransferLimit(0), c.limit);
    EXPECT_EQ(letters.OpenHandles(), 0);
  }
}

TEST_F(PassThroughTest, DriveThatCannotBeOpenedForItsLimitRefusesDataButStillSendsTheRest) {
  api.AttachDrive('E', &drive);
  api.FailOpen('E', sim::kErrorAccessDenied, 1);
  const DriveList drives = bus.ScanDevices();
  ASSERT_EQ(drives.size(), 1u);
  EXPECT_EQ(TransportPeek::ScanText(transport), "Get Handle Error: 5\nAccess is denied.\r\n\n");
  bus.SelectDevice(drives[0]);
  const std::size_t opens = api.Opens().size();
  // With a limit of 0 a single byte is already too much, and the refusal comes before any open.
  // TestUnitReady below moves 0 bytes, which is within the limit, so it gets as far as the open
  // and fails there with 0x04.
  const CommandOutcome outcome = bus.Inquiry(buffer.data(), 1);
  EXPECT_EQ(outcome.status, 0xE6);
  EXPECT_EQ(outcome.errorText, "Buffer Too Big");
  EXPECT_EQ(api.Opens().size(), opens);
  EXPECT_EQ(bus.TestUnitReady().status, 0x04);
  EXPECT_EQ(api.Opens().size(), opens + 1) << "a command without data is still tried";
}

TEST_F(PassThroughTest, DataLengthAboveTheLimitIsRefusedAndTheNextCommandGoesOut) {
  api.SetMaximumTransferLength('E', 16384);
  ListOnE();
  struct LengthCase {
    std::uint32_t length;
    std::uint8_t status;
  };
  // The limit itself is still allowed and one byte more is not. An accepted length follows a
  // refused one to show that the refusal leaves no busy mark behind, which would turn the next
  // command into 0xFD.
  const LengthCase cases[] = {{16384, 0x01}, {16385, 0xE6}, {16384, 0x01}, {40000, 0xE6}};
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.length);
    api.ClearRecords();
    std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 44, 0};
    const CommandOutcome outcome = bus.ExecuteCdb6(inquiry, 0, buffer.data(), c.length);
    EXPECT_EQ(outcome.status, c.status);
    if (c.status == 0xE6) {
      EXPECT_EQ(outcome.errorText, "Buffer Too Big");
      EXPECT_TRUE(api.Opens().empty()) << "a refusal does not touch the device";
      EXPECT_EQ(Sense(outcome), "0/0");
    } else {
      ASSERT_EQ(api.Requests().size(), 1u);
      EXPECT_EQ(HeaderOf(LastRequest()).dataTransferLength, c.length);
    }
  }
}

TEST_F(PassThroughTest, DataLengthAboveTheBlockIsRefusedWhateverTheLimit) {
  api.SetMaximumTransferLength('E', 1048576);
  ListOnE();
  std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 44, 0};
  // The reported limit is capped at 131072, still more than the 36944-byte block, so here the room
  // in the block decides. Exactly kMaxPassThroughData bytes are accepted.
  EXPECT_EQ(bus.ExecuteCdb6(inquiry, 0, buffer.data(), kMaxPassThroughData).status, 0x01);
  // Taken after the successful command, which may have changed the buffer, so that any difference
  // below comes from the refused one.
  const std::vector<std::uint8_t> before = buffer;
  const CommandOutcome outcome =
      bus.ExecuteCdb6(inquiry, 0, buffer.data(), kMaxPassThroughData + 1);
  EXPECT_EQ(outcome.status, 0xE6);
  EXPECT_EQ(outcome.errorText, "Buffer Too Big");
  EXPECT_EQ(buffer, before) << "nothing is copied for a refused length";
}

// --- the request block ------------------------------------------------------

TEST_F(PassThroughTest, RequestBlockCarriesThePublishedLayoutAndAnAlignedDataPointer) {
  ListOnE();
  const std::uint8_t page[8] = {0x88, 0x00, 0x00, 0x04, 0x00, 0x40, 0x00, 0x00};
  std::memcpy(buffer.data(), page, 8);
  EXPECT_EQ(bus.SendDiagnostic(0, buffer.data(), 8).status, 0x01);
  ASSERT_EQ(api.Requests().size(), 1u);
  const FakePassThroughApi::Request& r = LastRequest();
  const std::vector<std::uint8_t>& b = r.block;
  // The same size is passed for input and output and does not depend on the data: 8 bytes travel
  // in a full block here.
  ASSERT_EQ(b.size(), 36944u);
  EXPECT_EQ(r.outSize, 36944u);
  EXPECT_EQ(b[0], 44);  // Length
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[2], 0);   // ScsiStatus
  EXPECT_EQ(b[3], 0);   // PathId
  EXPECT_EQ(b[4], 1);   // TargetId
  EXPECT_EQ(b[5], 0);   // Lun
  EXPECT_EQ(b[6], 6);   // CdbLength
  EXPECT_EQ(b[7], 24);  // SenseInfoLength
  EXPECT_EQ(b[8], 0);   // DataIn: out
  // The direction is a single byte at offset 8, and this field starts at the next multiple of
  // four, so offsets 9 to 11 are padding.
  EXPECT_EQ(Le32At(b, 12), 8u);    // DataTransferLength
  EXPECT_EQ(Le32At(b, 16), 200u);  // TimeOutValue
  EXPECT_EQ(Le32At(b, 24), 48u);   // SenseInfoOffset
  // The command field is always 16 bytes wide. The six bytes of the command come first and the
  // rest must be zero, not remains of a longer command.
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + 28, b.begin() + 44),
            (std::vector<std::uint8_t>{0x1D, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  // Covers the gap after the header, the 24 sense bytes from offset 48 to 71 and the space behind
  // them. Sense bytes that were not zero here could be taken for an answer of the drive.
  for (int i = 44; i < 80; ++i) EXPECT_EQ(b[i], 0) << "offset " << i;

  const std::uint32_t offset = DataOffsetOf(r);
  EXPECT_GT(offset, 80u);
  EXPECT_LE(offset, 96u);
  // It is the address that is aligned to 16, not the offset, so the offset depends on where the
  // block lies. A block address ending in hex 0 gives offset 96, and one ending in 8 gives 88. A
  // fixed offset would therefore be wrong in a test.
  EXPECT_EQ((r.blockAddress + offset) % 16, 0u);
  for (std::uint32_t i = 80; i < offset; ++i) EXPECT_EQ(b[i], 0);
  EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + offset, b.begin() + offset + 8),
            std::vector<std::uint8_t>(page, page + 8));
  EXPECT_EQ(b[offset + 8], 0);
  // The driver answers with the block up to the end of the sense bytes only.
  EXPECT_EQ(api.LastBytesReturned(), 72u);
}

TEST_F(PassThroughTest, DirectionAndLengthFollowTheRequest) {
  ListOnE();
  using Run = std::function<void(DriveBus&, std::uint8_t*)>;
  struct DirectionCase {
    const char* name;
    Run run;
    std::uint8_t cdbLength;
    std::uint8_t dataIn;
    std::uint32_t length;
  };
  // The direction is 0 for out, 1 for in and 2 for unspecified. Raw commands carry no direction
  // from the caller, so it follows from the operation code and from whether there is data: 0x12
  // without a buffer gives 2, 0x1D gives 0 and 0x28 gives 1. REQUEST SENSE and the vendor command
  // give 2 even with 100 bytes of data.
  const DirectionCase cases[] = {
      {"test unit ready", [](DriveBus& b, std::uint8_t*) { b.TestUnitReady(); }, 6, 2, 0},
      {"inquiry", [](DriveBus& b, std::uint8_t* d) { b.Inquiry(d, 44); }, 6, 1, 44},
      {"start stop unit", [](DriveBus& b, std::uint8_t*) { b.StartStopUnit(1, 0, 0); }, 6, 2, 0},
      {"receive diagnostic results",
       [](DriveBus& b, std::uint8_t* d) { b.ReceiveDiagnosticResults(d, 16); }, 6, 1, 16},
      {"send diagnostic", [](DriveBus& b, std::uint8_t* d) { b.SendDiagnostic(0, d, 8); }, 6, 0,
       8},
      {"prevent allow medium removal",
       [](DriveBus& b, std::uint8_t*) { b.PreventAllowMediumRemoval(0); }, 6, 2, 0},
      {"read 10", [](DriveBus& b, std::uint8_t* d) { b.Read10(d, 100, 16, 1, 0, 0); }, 10, 1,
       100},
      {"raw 6 request sense",
       [](DriveBus& b, std::uint8_t* d) {
         std::uint8_t cdb[6] = {0x03, 0, 0, 0, 18, 0};
         b.ExecuteCdb6(cdb, 30, d, 100);
       },
       6, 2, 100},
      {"raw 6 send diagnostic",
       [](DriveBus& b, std::uint8_t* d) {
         std::uint8_t cdb[6] = {0x1D, 0, 0, 0, 8, 0};
         b.ExecuteCdb6(cdb, 0, d, 100);
       },
       6, 0, 100},
      {"raw 6 inquiry without data",
       [](DriveBus& b, std::uint8_t*) {
         std::uint8_t cdb[6] = {0x12, 0, 0, 0, 44, 0};
         b.ExecuteCdb6(cdb, 0);
       },
       6, 2, 0},
      {"raw 10 read",
       [](DriveBus& b, std::uint8_t* d) {
         std::uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 16, 0, 0, 1, 0};
         b.ExecuteCdb10(cdb, 1, d, 100);
       },
       10, 1, 100},
      {"raw 12 vendor",
       [](DriveBus& b, std::uint8_t* d) {
         std::uint8_t cdb[12] = {0xBB, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
         b.ExecuteCdb12(cdb, 0, d, 100);
       },
       12, 2, 100},
  };
  for (const DirectionCase& c : cases) {
    SCOPED_TRACE(c.name);
    api.ClearRecords();
    c.run(bus, buffer.data());
    // Only the presence of a request is required, since READ(10) is sent twice when it meets the
    // power-on attention. The outcome is not looked at, as the block is recorded whatever the
    // drive answers.
    ASSERT_FALSE(api.Requests().empty());
    const ScsiPassThroughDirect h = HeaderOf(LastRequest());
    EXPECT_EQ(h.cdbLength, c.cdbLength);
    EXPECT_EQ(h.dataIn, c.dataIn);
    EXPECT_EQ(h.dataTransferLength, c.length);
    EXPECT_EQ(h.timeOutValue, 200u) << "the caller's time-out has no effect";
    for (int i = c.cdbLength; i < 16; ++i) EXPECT_EQ(h.cdb[i], 0);
  }
}

// The top three bits of byte 1 are replaced by the logical unit, which is 0 here: 0xFF becomes
// 0x1F and 0xE0 becomes 0x00. This happens in the caller's own array before it is copied to the
// block, so the array must be writable and a caller that reuses it finds it changed.
TEST_F(PassThroughTest, LogicalUnitIsMergedIntoTheCallersArray) {
  ListOnE();
  std::uint8_t cdb6[6] = {0x00, 0xFF, 0, 0, 0, 0};
  std::uint8_t cdb10[10] = {0x28, 0xFF, 0, 0, 0, 16, 0, 0, 1, 0};
  std::uint8_t cdb12[12] = {0xBB, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  bus.ExecuteCdb6(cdb6, 0);
  EXPECT_EQ(cdb6[1], 0x1F);
  EXPECT_EQ(HeaderOf(LastRequest()).cdb[1], 0x1F);
  bus.ExecuteCdb10(cdb10, 0);
  EXPECT_EQ(cdb10[1], 0x1F);
  EXPECT_EQ(HeaderOf(LastRequest()).cdb[1], 0x1F);
  bus.ExecuteCdb12(cdb12, 0);
  EXPECT_EQ(cdb12[1], 0x00);
  EXPECT_EQ(HeaderOf(LastRequest()).cdb[1], 0x00);
}

TEST_F(PassThroughTest, DataIsCopiedInAndBackWhateverTheDirection) {
  ListOnE();
  ASSERT_EQ(bus.Inquiry(buffer.data(), 44).status, 0x01);
  // The vendor, product and revision lie side by side from byte 8 of the reply: 8 + 16 + 4 = 28
  // characters.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()) + 8, 28),
            "VANTRIX OPTIC-RW QK-44101A12");

  // Whatever lies in the data area after the request reaches the caller,
  // also for a data-out command.
  api.editReply = [](std::uint8_t* reply, std::uint32_t) {
    ScsiPassThroughDirect h;
    std::memcpy(&h, reply, sizeof h);
    // The data pointer refers into the very block passed as reply, so subtracting the block's
    // address gives the position of the first data byte.
    reply[h.dataBuffer - static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(reply))] =
        0xEE;
  };
  std::uint8_t page[8] = {0x88, 0x00, 0x00, 0x04, 0x00, 0x40, 0x00, 0x00};
  ASSERT_EQ(bus.SendDiagnostic(0, page, 8).status, 0x01);
  EXPECT_EQ(page[0], 0xEE);
}

TEST_F(PassThroughTest, CommandsWithoutDataMoveNone) {
  ListOnE();
  EXPECT_EQ(bus.PreventAllowMediumRemoval(0).status, 0x01);
  EXPECT_EQ(HeaderOf(LastRequest()).dataTransferLength, 0u);
  EXPECT_EQ(bus.TestUnitReady().status, 0x01);
  EXPECT_EQ(bus.StartStopUnit(1, 0, 0).status, 0x01);
  EXPECT_EQ(HeaderOf(LastRequest()).dataTransferLength, 0u);
}

// A driver that moves the data and then fails the request.
class FailingAfterTheData : public FakePassThroughApi {
 public:
  bool DeviceIoControl(DeviceHandle device, std::uint32_t code, void* in, std::uint32_t inSize,
                       void* out, std::uint32_t outSize, std::uint32_t* returned) override {
    // The base class runs first, so the request is recorded and the drive acts on it as usual.
    // Only its result is replaced afterwards.
    const bool ok = FakePassThroughApi::DeviceIoControl(device, code, in, inSize, out, outSize,
                                                        returned);
    // Other control codes, such as the capabilities query, keep their real result even while the
    // switch is on.
    if (!failing || code != kIoctlScsiPassThroughDirect) return ok;
    auto* block = static_cast<std::uint8_t*>(out);
    ScsiPassThroughDirect h;
    std::memcpy(&h, block, sizeof h);
    const std::uint32_t offset =
        h.dataBuffer - static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block));
    // The whole transfer length is overwritten, so the caller's page can only hold 0xEE if the
    // data was copied back after the failure.
    std::memset(block + offset, 0xEE, h.dataTransferLength);
    return false;
  }
  std::uint32_t GetLastError() override {
    return failing ? sim::kErrorSemTimeout : FakePassThroughApi::GetLastError();
  }
  // Stays off during the scan, which would otherwise not list the drive. The test turns it on once
  // the drive is selected.
  bool failing = false;
};

TEST_F(PassThroughTest, DataComesBackEvenWhenTheRequestFails) {
  FailingAfterTheData failing;
  failing.AttachDrive('E', &drive);
  PassThroughTransport pt(failing, 1252);
  ASSERT_EQ(test::ScanAndSelect(pt), 1u);
  failing.failing = true;
  std::uint8_t page[8] = {0x88, 0x00, 0x00, 0x04, 0x00, 0x40, 0x00, 0x00};
  std::uint8_t cdb[6] = {0x1D, 0, 0, 0, 8, 0};
  CommandRequest request;
  request.cdb = cdb;
  request.cdbLength = 6;
  request.timeoutSeconds = 30;
  request.data = page;
  request.dataLength = sizeof page;
  request.direction = CdbDirection::Out;
  const CommandOutcome outcome = pt.Send(request);
  EXPECT_EQ(outcome.status, 0x04);
  // A search from position 0 that must match at 0 is a test of how the text begins. The system
  // message that follows is left out of the comparison.
  EXPECT_EQ(outcome.errorText.rfind("Error opening . Error: 121\n", 0), 0u);
  EXPECT_EQ(outcome.osError, 121);
  for (std::uint8_t byte : page) EXPECT_EQ(byte, 0xEE);
}

TEST_F(PassThroughTest, EachRequestStartsWithoutTheSenseOfTheLastOne) {
  ListOnE();
  drive.InjectFault(Fault::Check(0x00, 0x02, 0x3A, 0x01));
  const CommandOutcome failed = bus.TestUnitReady();
  ASSERT_EQ(failed.status, 0x04);
  ASSERT_EQ(Sense(failed), "58/1");
  // Refused for its length after the busy mark was taken: no sense of its own.
  std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 44, 0};
  const CommandOutcome tooLong =
      bus.ExecuteCdb6(inquiry, 0, buffer.data(), kMaxPassThroughData + 1);
  EXPECT_EQ(tooLong.status, 0xE6);
  EXPECT_EQ(Sense(tooLong), "0/0");
  ASSERT_EQ(bus.TestUnitReady().status, 0x01);
  // Puts sense in place again before the open failure. After the successful command above, "0/0"
  // would prove nothing.
  drive.InjectFault(Fault::Check(0x00, 0x02, 0x3A, 0x01));
  ASSERT_EQ(bus.TestUnitReady().status, 0x04);
  // A device that does not open: no sense either.
  api.FailOpen('E', sim::kErrorAccessDenied);
  const CommandOutcome unopened = bus.TestUnitReady();
  EXPECT_EQ(unopened.status, 0x04);
  EXPECT_EQ(Sense(unopened), "0/0");
  EXPECT_EQ(unopened.osError, 5);
}

TEST_F(PassThroughTest, ABusyDeviceRefusesBeforeItLooksAtTheLength) {
  ListOnE();
  std::uint8_t nested = 0;
  std::size_t opensAfter = 0;
  std::size_t opensBefore = 0;
  bool inside = false;
  api.duringRequest = [&] {
    // The hook runs while the outer command is under way and sends a command itself. The flag
    // keeps it from calling itself without end should the inner command get as far as the device.
    if (inside) return;
    inside = true;
    opensBefore = api.Opens().size();
    std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 44, 0};
    nested = bus.ExecuteCdb6(inquiry, 0, buffer.data(), kMaxPassThroughData + 1).status;
    opensAfter = api.Opens().size();
  };
  EXPECT_EQ(bus.TestUnitReady().status, 0x01);
  // The length alone would have given 0xE6. Getting 0xFD shows that the busy mark is tested first.
  EXPECT_EQ(nested, 0xFD);
  EXPECT_EQ(opensAfter, opensBefore);
}

// --- busy marks and retries -------------------------------------------------

TEST_F(PassThroughTest, CommandWhileOneIsInFlightIsRefusedWithoutOpeningADevice) {
  ListOnE();
  // The command that runs fails with sense of its own; the refused caller
  // must neither see it nor change it.
  drive.InjectFault(Fault::Check(0x00, 0x02, 0x3A, 0x01));
  std::uint8_t nestedStatus = 0;
  std::string nestedText;
  std::string nestedSense;
  std::size_t opensBefore = 0;
  std::size_t opensAfter = 0;
  bool nested = false;
  // The hook holds references to local variables, so it must not run after this test has returned.
  // The results are stored and compared later, once the outer command has finished.
  api.duringRequest = [&] {
    if (nested) return;
    nested = true;
    opensBefore = api.Opens().size();
    const CommandOutcome refused = bus.TestUnitReady();
    opensAfter = api.Opens().size();
    nestedStatus = refused.status;
    nestedText = refused.errorText;
    nestedSense = Sense(refused);
  };
  const CommandOutcome outcome = bus.TestUnitReady();
  EXPECT_EQ(outcome.status, 0x04);
  EXPECT_EQ(nestedStatus, 0xFD);
  EXPECT_EQ(nestedText, "Inuse");
  EXPECT_EQ(nestedSense, "0/0");
  EXPECT_EQ(opensAfter, opensBefore);
  // The command that ran keeps its own outcome, not the refused caller's.
  EXPECT_EQ(Sense(outcome), "58/1");
  // The text gives the sense code and qualifier in hex, with a further sense byte in brackets.
  EXPECT_EQ(outcome.errorText, " 3A-01 (00)");
  // The mark is clear again once the first command has returned.
  EXPECT_EQ(bus.TestUnitReady().status, 0x01);
}

TEST_F(PassThroughTest, PersistentUnitAttentionIsSentSevenTimesWithSevenHandles) {
  ListOnE();
  drive.InjectFault(Fault::UnitAttention(0x00, sim::kFaultAlways));
  const CommandOutcome outcome = bus.TestUnitReady();
  EXPECT_EQ(outcome.status, 0x04);
  // The first send and six repeats. Each attempt opens and closes its own handle, so the three
  // counts agree. The outcome keeps the sense of the last attempt, 0x29, which is 41 in decimal.
  EXPECT_EQ(api.Requests().size(), 7u);
  EXPECT_EQ(api.Opens().size(), 7u);
  EXPECT_EQ(api.Closes(), 7);
  EXPECT_EQ(outcome.errorText, " 29-00 (00)");
  EXPECT_EQ(Sense(outcome), "41/0");
}

TEST_F(PassThroughTest, OneUnitAttentionThenSuccessLeavesZeroSense) {
  ListOnE();  // the drive reports one power-on attention to READ(10)
  const CommandOutcome outcome = bus.Read10(buffer.data(), 2048, 16, 1, 0, 0);
  EXPECT_EQ(outcome.status, 0x01);
  // The INQUIRY of the scan does not use up the attention, so the first READ(10) meets it and the
  // second succeeds. The sense and text of the first attempt must be gone from the outcome.
  EXPECT_EQ(api.Requests().size(), 2u);
  EXPECT_EQ(Sense(outcome), "0/0");
  EXPECT_EQ(outcome.errorText, "");
}

TEST_F(PassThroughTest, FailuresOtherThanUnitAttentionAreNotRetried) {
  struct NoRetryCase {
    const char* name;
    std::function<void(VirtualDrive&, FakePassThroughApi&)> setUp;
    std::string text;
    std::string sense;
  };
  // Only a failure that brings sense from the drive has codes to show. A busy target has a fixed
  // text, and a failed open or device control gives the system's error number and message. The two
  // system failures differ in their first line, which tells at which step the request ended.
  const NoRetryCase cases[] = {
      {"illegal request",
       [](VirtualDrive& d, FakePassThroughApi&) { d.InjectFault(Fault::Check(0x00, 5, 0x24, 0)); },
       " 24-00 (00)", "36/0"},
      {"not ready",
       [](VirtualDrive& d, FakePassThroughApi&) { d.InjectFault(Fault::Check(0x00, 2, 0x3A, 1)); },
       " 3A-01 (00)", "58/1"},
      {"target busy",
       [](VirtualDrive& d, FakePassThroughApi&) { d.InjectFault(Fault::Of(FaultKind::Busy, 0x00)); },
       "Target Busy.", "0/0"},
      {"time-out",
       [](VirtualDrive& d, FakePassThroughApi&) {
         d.InjectFault(Fault::Of(FaultKind::Timeout, 0x00));
       },
       "Error opening . Error: 121\nThe semaphore timeout period has expired.\r\n\n", "0/0"},
      {"device control fails",
       [](VirtualDrive&, FakePassThroughApi& a) { a.FailDeviceControl('E', sim::kErrorNotReady); },
       "Error opening . Error: 21\nThe device is not ready.\r\n\n", "0/0"},
      {"open fails",
       [](VirtualDrive&, FakePassThroughApi& a) { a.FailOpen('E', sim::kErrorAccessDenied); },
       "Get Handle Error: 5\nAccess is denied.\r\n\n", "0/0"},
  };
  for (const NoRetryCase& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualDrive target;
    FakePassThroughApi letters;
    letters.AttachDrive('E', &target);
    PassThroughTransport pt(letters, 1252);
    ASSERT_EQ(test::ScanAndSelect(pt), 1u);
    letters.ClearRecords();
    // The failure is set up only after the scan and the clearing of the records. Earlier it would
    // keep the drive off the list or be used up by the scan, and the single open expected below
    // would not be the one of the command.
    c.setUp(target, letters);
    std::uint8_t cdb[6] = {0x00, 0, 0, 0, 0, 0};
    CommandRequest request;
    request.cdb = cdb;
    request.cdbLength = 6;
    request.timeoutSeconds = 7200;
    const CommandOutcome outcome = pt.Send(request);
    EXPECT_EQ(outcome.status, 0x04);
    EXPECT_EQ(letters.Opens().size(), 1u);
    EXPECT_EQ(outcome.errorText, c.text);
    EXPECT_EQ(Sense(outcome), c.sense);
    EXPECT_EQ(letters.OpenHandles(), 0);
  }
}

TEST_F(PassThroughTest, DeviceThatFailsEveryDeviceControlIsNotListed) {
  api.AttachDrive('E', &drive);
  api.FailDeviceControl('E', sim::kErrorInvalidFunction);
  EXPECT_TRUE(bus.ScanDevices().empty());
  // The INQUIRY is the one request, and a failed device control is not repeated. Its error text
  // stays with the transport, although the scan itself just returns an empty list.
  EXPECT_EQ(api.Requests().size(), 1u);
  EXPECT_EQ(TransportPeek::ScanText(transport),
            "Error opening . Error: 1\nIncorrect function.\r\n\n");
}

TEST_F(PassThroughTest, SenseWithAnyLengthByteIsKeptAndShownSafely) {
  ListOnE();
  for (int lengthByte : {0, 10, 16, 0xFF}) {
    SCOPED_TRACE(lengthByte);
    drive.InjectFault(Fault::Check(0x00, 2, 0x3A, 0));
    api.editReply = [lengthByte](std::uint8_t* reply, std::uint32_t size) {
      ASSERT_EQ(size, 72u);
      // Offset 48 is the start of the sense data in the block. Byte 7 holds the length of what
      // follows the first eight bytes, byte 19 is the one shown in brackets, and byte 23 is the
      // last of the 24.
      reply[48 + 7] = static_cast<std::uint8_t>(lengthByte);
      reply[48 + 19] = 0xAB;
      reply[48 + 23] = 0xCD;
    };
    const CommandOutcome outcome = bus.TestUnitReady();
    EXPECT_EQ(outcome.status, 0x04);
    // The length is reported as the drive states it, plus the eight bytes before it: 10 gives 18,
    // and 0xFF gives 263 although the block holds only 24. Whoever uses it must not take it for
    // the number of bytes available. The code and qualifier are read even when the length byte is
    // 0.
    EXPECT_EQ(outcome.senseLength, static_cast<std::uint32_t>(lengthByte) + 8);
    EXPECT_EQ(outcome.errorText, " 3A-00 (AB)");
    EXPECT_EQ(Sense(outcome), "58/0");
  }
}

// --- failure texts ----------------------------------------------------------

TEST_F(PassThroughTest, OpenFailureTextFollowsTheCodePageAndCarriesTheSystemMessage) {
  const std::string longMessage(79, 'm');
  api.SetSystemMessage(1000, longMessage);  // 79 characters and the zero fill 80
  api.SetSystemMessage(1001, longMessage + "m");
  struct TextCase {
    const char* name;
    int codePage;
    std::uint32_t error;
    std::string text;
  };
  // Each text is the prefix with the error number, a newline, the system's message and one more
  // newline. A message that cannot be fetched is replaced by a line with the error of the fetch:
  // 317 for an unknown number and 122 when it does not fit. The message buffer takes 80 characters
  // with the zero, so 79 characters fit and 80 do not.
  const TextCase cases[] = {
      {"english", 1252, 5, "Get Handle Error: 5\nAccess is denied.\r\n\n"},
      {"japanese", 932, 5, "ハンドル取得に失敗しました: 5\nAccess is denied.\r\n\n"},
      {"unknown message", 1252, 1234, "Get Handle Error: 1234\nFormat message failed.  Error: 317\n"},
      {"message fills the buffer", 1252, 1000, "Get Handle Error: 1000\n" + longMessage + "\n"},
      {"message too long", 1252, 1001, "Get Handle Error: 1001\nFormat message failed.  Error: 122\n"},
  };
  api.AttachDrive('E', &drive);
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    PassThroughTransport pt(api, c.codePage);
    // All cases share one api, so the open failure of the previous case has to be lifted first, or
    // the scan would list nothing.
    api.FailOpen('E', 0);
    ASSERT_EQ(test::ScanAndSelect(pt), 1u);
    api.FailOpen('E', c.error);
    std::uint8_t cdb[6] = {};
    CommandRequest request;
    request.cdb = cdb;
    request.cdbLength = 6;
    const CommandOutcome outcome = pt.Send(request);
    EXPECT_EQ(outcome.status, 0x04);
    EXPECT_EQ(outcome.errorText, c.text);
    EXPECT_EQ(api.LastFormatFlags(), 0x1200u) << "from the system, inserts left unexpanded";
  }
}

TEST_F(PassThroughTest, JapaneseOpenFailureLineIsCodePage932Bytes) {
  sim::ScriptedSystem system;
  system.codePage = 932;
  api.AttachDrive('E', &drive);
  PassThroughTransport pt(api, system);
  ASSERT_EQ(test::ScanAndSelect(pt), 1u);
  api.FailOpen('E', sim::kErrorAccessDenied);
  std::uint8_t cdb[6] = {};
  CommandRequest request;
  request.cdb = cdb;
  request.cdbLength = 6;
  const CommandOutcome japanese = pt.Send(request);
  EXPECT_EQ(japanese.status, 0x04);
  const std::string& text = japanese.errorText;
  ASSERT_GE(text.size(), 4u);
  // "ハン" in code page 932.
  EXPECT_EQ(static_cast<std::uint8_t>(text[0]), 0x83);
  EXPECT_EQ(static_cast<std::uint8_t>(text[1]), 0x6E);
  EXPECT_EQ(static_cast<std::uint8_t>(text[2]), 0x83);
  EXPECT_EQ(static_cast<std::uint8_t>(text[3]), 0x93);
  // The same transport is used again without a new scan. The English text shows that the code page
  // is asked for when the failure text is made, not when the transport is built.
  system.codePage = 1252;
  const CommandOutcome english = pt.Send(request);
  EXPECT_EQ(english.status, 0x04);
  EXPECT_EQ(english.errorText.rfind("Get Handle Error: 5\n", 0), 0u);
}

// --- a whole download -------------------------------------------------------

class PassThroughDownloadTest : public PassThroughTest {
 protected:
  // Six blocks of 0x8000 bytes, 196608 in all, which are sent one per page.
  std::vector<std::uint8_t> image = std::vector<std::uint8_t>(6 * 0x8000);

  void SetUp() override {
    PassThroughTest::SetUp();
    // Gives a pattern of 3, 10, 17 and so on, cut to a byte. It has to be laid down before the
    // identity is written, as it would overwrite it.
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // The revision differs from the 1A12 that the drive starts with, so a completed download can
    // be told from one without effect.
    const firmware::FirmwareIdentity identity = {{'1', 'A', '1', '4'}, {'p', 'm'}, 0x20};
    ASSERT_TRUE(firmware::WriteFirmwareIdentity(image.data(), static_cast<std::uint32_t>(image.size()),
                                           identity));
  }

  // Sends a page of eight bytes: bytes 2 and 3 hold the length of what follows them, 4, and the
  // function and its argument are bytes 5 and 6. It overwrites the start of the shared buffer.
  CommandOutcome ControlPage(std::uint8_t function, std::uint8_t argument) {
    const std::uint8_t page[8] = {0x88, 0, 0x00, 0x04, 0, function, argument, 0};
    std::memcpy(buffer.data(), page, 8);
    return bus.SendDiagnostic(0, buffer.data(), 8);
  }
  // The number n counts from 1 to 6; any other would read outside the image. Block 2 starts at
  // 0x8000. The length field is 0x8004, four bytes of page head and the block, and with the first
  // four bytes the transfer is 0x8008, or 32776, bytes.
  CommandOutcome BlockPage(int n) {
    const std::uint8_t header[8] = {0x88, 0, 0x80, 0x04, 0, 0xC0, static_cast<std::uint8_t>(n), 0};
    std::memcpy(buffer.data(), header, 8);
    std::memcpy(buffer.data() + 8, image.data() + (n - 1) * 0x8000, 0x8000);
    return bus.SendDiagnostic(0, buffer.data(), 0x8008);
  }
};

TEST_F(PassThroughDownloadTest, DownloadFlashesTheDriveAndTheNextScanShowsTheNewRevision) {
  ListOnE();
  ASSERT_EQ(ControlPage(0xF0, 0x00).status, 0x01);
  ASSERT_EQ(ControlPage(0xF0, 0xFF).status, 0x01);
  for (int n = 1; n <= 6; ++n) ASSERT_EQ(BlockPage(n).status, 0x01) << "block " << n;
  // Uses the function of the block pages with number 0 and no data, after the six blocks. The
  // order of the steps is part of the exchange: two preparing pages, the blocks, then this one.
  ASSERT_EQ(ControlPage(0xC0, 0x00).status, 0x01);
  EXPECT_STREQ(drive.Revision(), "1A14");
  EXPECT_EQ(std::vector<std::uint8_t>(drive.ReceivedImage(), drive.ReceivedImage() + image.size()),
            image);
  // The list is not updated by the download. Only a new scan sends INQUIRY again and picks up the
  // changed revision.
  EXPECT_EQ(test::ListTexts(bus.ScanDevices()),
            (std::vector<std::string>{"E:   VANTRIX OPTIC-RW QK-44101A14"}));
}

TEST_F(PassThroughDownloadTest, AdapterWith32KiBLimitRefusesTheFirstBlockPage) {
  // A limit of 32768 would hold the block alone, but the page has eight bytes more, 32776. The
  // control pages of eight bytes pass, so the refusal comes only at the first block, and nothing
  // of it reaches the drive.
  api.SetMaximumTransferLength('E', 32768);
  ListOnE();
  ASSERT_EQ(ControlPage(0xF0, 0x00).status, 0x01);
  ASSERT_EQ(ControlPage(0xF0, 0xFF).status, 0x01);
  const CommandOutcome refused = BlockPage(1);
  EXPECT_EQ(refused.status, 0xE6);
  EXPECT_EQ(refused.errorText, "Buffer Too Big");
  EXPECT_EQ(drive.ReceivedBlocks(), 0u);
}

TEST_F(PassThroughDownloadTest, RefusedPageEndsWithTheDrivesSenseInTheText) {
  ListOnE();
  ASSERT_EQ(ControlPage(0xF0, 0x00).status, 0x01);
  // The second preparing page is left out on purpose. Unlike a length refusal, this page does
  // reach the drive, which rejects it, so the status is 0x04 and the text carries the drive's own
  // sense code.
  const CommandOutcome refused = BlockPage(1);
  EXPECT_EQ(refused.status, 0x04) << "a block before prepare 2";
  EXPECT_EQ(refused.errorText, " 80-00 (00)");
}

}  // namespace
}  // namespace fwu

// The virtual drive on its own: its answers to the standard commands, the
// vendor identity query, the download protocol checked page by page, the
// flash, the injectable faults, the command log and the state blob.
#include "sim/VirtualDrive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "firmware/FirmwareRecord.h"

namespace fwu::sim {
namespace {

// Gives fixed-format sense as key/ASC/ASCQ in hex, such as "5/26/00", so that one string
// comparison covers all three. Any status but CHECK CONDITION gives "none", also busy.
std::string SenseOf(const ScsiResult& r) {
  if (r.status != kScsiCheckCondition) return "none";
  char text[16];
  std::snprintf(text, sizeof text, "%X/%02X/%02X", r.sense[2] & 0x0F, r.sense[12], r.sense[13]);
  return text;
}

// Builds an image of full download size with a valid identity record. The seed is constant, so two
// images differ only through their records. revision must have at least 4 readable bytes and tag
// 2.
std::vector<std::uint8_t> ImageWithRecord(const char* revision, const char* tag,
                                          std::uint8_t level) {
  std::vector<std::uint8_t> image(kReceivedImageCapacity);
  // No period: every block and every 256-byte group differs from the others.
  std::uint32_t x = 5;
  for (std::uint8_t& b : image) {
    // The unsigned product wraps modulo 2^32, which is well defined. Bits 16 to 23 are used
    // because the low bits of such a generator repeat after a few steps. From 5 the first x is
    // 1222621274, which gives the byte 0xDF.
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  firmware::FirmwareIdentity identity;
  std::memcpy(identity.revision, revision, 4);
  std::memcpy(identity.tag, tag, 2);
  identity.level = level;
  // Comes after the fill, because the record's checksum covers the image data; a byte changed
  // later makes the drive refuse the image.
  firmware::WriteFirmwareIdentity(image.data(), static_cast<std::uint32_t>(image.size()), identity);
  return image;
}

class VirtualDriveTest : public ::testing::Test {
 public:  // the step tables call the helpers through a fixture reference
  std::unique_ptr<VirtualDrive> owned = std::make_unique<VirtualDrive>();
  // Refers to *owned, so owned has to stay declared first.
  VirtualDrive& drive = *owned;
  // Tag and level equal the drive's own defaults; the revision, 1A14 against 1A12, is what shows
  // that this image was flashed.
  std::vector<std::uint8_t> image = ImageWithRecord("1A14", "pm", 0x20);
  // Scratch buffer for vendor pages: an 8-byte header and one block of 0x8000 bytes. The page
  // helpers fill it anew each time, so it holds the last page sent.
  std::vector<std::uint8_t> page = std::vector<std::uint8_t>(0x8008);

  // Sends one CDB straight to the drive. The request only points at cdb and data, which is enough
  // because Execute has finished before this returns.
  ScsiResult Command(VirtualDrive& d, std::vector<std::uint8_t> cdb, std::uint8_t* data = nullptr,
                     std::uint32_t length = 0, ScsiDirection direction = ScsiDirection::Unspecified) {
    ScsiRequest request;
    request.cdb = cdb.data();
    request.cdbLength = static_cast<std::uint8_t>(cdb.size());
    request.direction = direction;
    request.data = data;
    request.dataLength = length;
    request.timeoutSeconds = 200;
    ScsiResult result;
    // Values no test expects, here and in transferred, so that a field Execute leaves unset does
    // not pass for a good result.
    result.status = 0xEE;
    result.transferred = 0xDEAD;
    d.Execute(request, &result);
    return result;
  }
  // Shorthand for the fixture's own drive, with the direction left unspecified.
  ScsiResult Command(std::vector<std::uint8_t> cdb, std::uint8_t* data = nullptr,
                     std::uint32_t length = 0) {
    return Command(drive, std::move(cdb), data, length);
  }

  // A vendor page with any header values; dataLength defaults to listLength.
  ScsiResult Page(VirtualDrive& d, std::uint8_t function, std::uint8_t argument,
                  std::uint16_t pageLength, std::uint16_t listLength, std::int32_t dataLength = -1,
                  std::uint8_t pageCode = 0x88) {
    // Clears what the page before left behind; a leftover byte in a reserved field would be
    // refused.
    std::fill(page.begin(), page.end(), 0);
    page[0] = pageCode;
    // Big-endian, and counted from byte 4 on: a correct page has pageLength equal to listLength -
    // 4. Page does not enforce this, so that tests can send lengths that disagree.
    page[2] = static_cast<std::uint8_t>(pageLength >> 8);
    page[3] = static_cast<std::uint8_t>(pageLength);
    page[5] = function;
    page[6] = argument;
    // The parameter list length is in CDB bytes 3 and 4, high byte first. It is independent of the
    // data length passed along, which can be shorter.
    return Command(d, {0x1D, 0, 0, static_cast<std::uint8_t>(listLength >> 8),
                       static_cast<std::uint8_t>(listLength), 0},
                   page.data(), dataLength < 0 ? listLength : static_cast<std::uint32_t>(dataLength),
                   ScsiDirection::Out);
  }
  // One byte of the CDB or of the page header set to a value, for the field
  // checks; index -1 leaves that part as it is.
  struct Spoil {
    int cdbIndex = -1;
    std::uint8_t cdbValue = 0;
    int pageIndex = -1;
    std::uint8_t pageValue = 0;
  };
  // Builds the correct page for a function and argument, then overwrites at most one CDB byte and
  // one page byte. With an empty Spoil it is a page the drive takes at its proper step.
  ScsiResult SpoiledPage(VirtualDrive& d, std::uint8_t function, std::uint8_t argument,
                         const Spoil& spoil) {
    // Function 0xC0 with argument 0 is the finish page, which is a bare 8-byte header like the
    // prepares; arguments from 1 up carry a block.
    const bool block = function == 0xC0 && argument != 0;
    const std::uint16_t listLength = block ? 0x8008 : 8;
    std::fill(page.begin(), page.end(), 0);
    page[0] = 0x88;
    // For a block 0x8008 - 4 gives 0x8004, stored as 80 04; for a control page 8 - 4 gives 00 04.
    page[2] = static_cast<std::uint8_t>((listLength - 4) >> 8);
    page[3] = static_cast<std::uint8_t>(listLength - 4);
    page[5] = function;
    page[6] = argument;
    // Block numbers start at 1, so block 1 comes from offset 0 and block 6 from 0x28000.
    if (block) std::memcpy(page.data() + 8, image.data() + (argument - 1) * 0x8000, 0x8000);
    // Has to come after the header and data are written, or they would undo the change.
    if (spoil.pageIndex >= 0) page[spoil.pageIndex] = spoil.pageValue;
    std::vector<std::uint8_t> cdb = {0x1D, 0, 0, static_cast<std::uint8_t>(listLength >> 8),
                                     static_cast<std::uint8_t>(listLength), 0};
    if (spoil.cdbIndex >= 0) cdb[spoil.cdbIndex] = spoil.cdbValue;
    return Command(d, cdb, page.data(), listLength, ScsiDirection::Out);
  }
  // A correct page without data: 8 bytes in all, 4 of them counted by the page length.
  ScsiResult Control(VirtualDrive& d, std::uint8_t function, std::uint8_t argument) {
    return Page(d, function, argument, 4, 8);
  }
  // Sends block n of the given image, numbered from 1.
  ScsiResult Block(VirtualDrive& d, int n, const std::vector<std::uint8_t>& from) {
    std::fill(page.begin(), page.end(), 0);
    page[0] = 0x88;
    page[2] = 0x80;
    page[3] = 0x04;
    page[5] = 0xC0;
    page[6] = static_cast<std::uint8_t>(n);
    // The remainder lets n = 7 go out with the data of block 1 instead of reading past the image;
    // the page still says 7.
    const std::size_t start = static_cast<std::size_t>((n - 1) % 6) * 0x8000;
    std::memcpy(page.data() + 8, from.data() + start, 0x8000);
    return Command(d, {0x1D, 0, 0, 0x80, 0x08, 0}, page.data(), 0x8008, ScsiDirection::Out);
  }
  // Runs a whole download in the order the drive requires: prepare F0/00, prepare F0/FF, the
  // blocks in sequence, then finish C0/00. A failing ASSERT leaves this helper only; the calling
  // test goes on with its own checks.
  void Download(VirtualDrive& d, const std::vector<std::uint8_t>& from, int blocks = 6) {
    ASSERT_EQ(Control(d, 0xF0, 0x00).status, kScsiGood);
    ASSERT_EQ(Control(d, 0xF0, 0xFF).status, kScsiGood);
    for (int n = 1; n <= blocks; ++n) ASSERT_EQ(Block(d, n, from).status, kScsiGood) << n;
    ASSERT_EQ(Control(d, 0xC0, 0x00).status, kScsiGood);
  }
  // The query takes two commands: SEND DIAGNOSTIC asks with function 0x40, then RECEIVE DIAGNOSTIC
  // RESULTS fetches the 16 bytes. EXPECT is used because ASSERT cannot return from a function with
  // a result.
  std::vector<std::uint8_t> IdentityReply(VirtualDrive& d) {
    EXPECT_EQ(Control(d, 0x40, 0x00).status, kScsiGood);
    std::vector<std::uint8_t> reply(16, 0xEE);
    const ScsiResult r = Command(d, {0x1C, 0, 0, 0, 16, 0}, reply.data(), 16);
    EXPECT_EQ(r.status, kScsiGood);
    EXPECT_EQ(r.transferred, 16u);
    return reply;
  }
};

// --- standard commands ------------------------------------------------------

TEST_F(VirtualDriveTest, InquiryReportsTheConfiguredIdentityCutToTheShortestLength) {
  struct LengthCase {
    std::uint8_t allocation;
    std::uint32_t dataLength;
    std::uint32_t transferred;
  };
  // The transfer is the smallest of the CDB's allocation length, the buffer length and the drive's
  // 96 bytes: 96 and 44 give 44, 255 and 256 give 96. An allocation of 0 is no error and moves
  // nothing.
  const LengthCase cases[] = {{44, 44, 44}, {96, 44, 44}, {36, 256, 36}, {255, 256, 96},
                              {0, 256, 0}};
  for (const LengthCase& c : cases) {
    SCOPED_TRACE(c.allocation);
    // Larger than the length passed in some cases, so a write past that length lands on 0xEE bytes
    // and is seen.
    std::vector<std::uint8_t> reply(256, 0xEE);
    const ScsiResult r = Command({0x12, 0, 0, 0, c.allocation, 0}, reply.data(), c.dataLength);
    EXPECT_EQ(r.status, kScsiGood);
    EXPECT_EQ(r.transferred, c.transferred);
    // Byte 35 is the last of the revision, so a shorter reply would not hold the whole identity.
    if (c.transferred >= 36) {
      EXPECT_EQ(reply[0], 0x05);
      EXPECT_EQ(std::string(reinterpret_cast<char*>(reply.data()) + 8, 28),
                "VANTRIX OPTIC-RW QK-44101A12");
    }
    EXPECT_EQ(reply[c.transferred], 0xEE) << "nothing beyond the transfer is written";
  }
}

// Names shorter than their fields are padded with spaces in the reply: "ACME" to 8 characters and
// "OTHER" to 16, so the revision stays at offset 32.
TEST_F(VirtualDriveTest, OtherModelsAndDeviceTypesAreConfigurable) {
  DriveConfig config;
  config.deviceType = 0;
  std::strcpy(config.vendor, "ACME");
  std::strcpy(config.product, "OTHER");
  std::strcpy(config.revision, "2B01");
  VirtualDrive other(config);
  std::vector<std::uint8_t> reply(44);
  ASSERT_EQ(Command(other, {0x12, 0, 0, 0, 44, 0}, reply.data(), 44).status, kScsiGood);
  EXPECT_EQ(reply[0], 0x00);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply.data()) + 8, 28),
            "ACME    OTHER           2B01");
  // Works on a running drive too: the next INQUIRY reports the new type.
  other.SetDeviceType(7);
  ASSERT_EQ(Command(other, {0x12, 0, 0, 0, 44, 0}, reply.data(), 44).status, kScsiGood);
  EXPECT_EQ(reply[0], 0x07);
}

TEST_F(VirtualDriveTest, InquiryOverrideGivesExactlyTheStoredBytes) {
  // Byte 4 announces 31 more bytes, 36 in all, but just the 5 stored ones arrive: the override is
  // neither padded nor made consistent.
  const std::uint8_t raw[5] = {0x05, 0x80, 0x00, 0x32, 0x1F};
  drive.SetInquiryData(raw, 5);
  std::vector<std::uint8_t> reply(44, 0xEE);
  const ScsiResult r = Command({0x12, 0, 0, 0, 44, 0}, reply.data(), 44);
  EXPECT_EQ(r.transferred, 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(reply.begin(), reply.begin() + 5),
            std::vector<std::uint8_t>(raw, raw + 5));
  EXPECT_EQ(reply[5], 0xEE);
  // Null with length 0 drops the override, and the configured 44-byte answer is back.
  drive.SetInquiryData(nullptr, 0);
  EXPECT_EQ(Command({0x12, 0, 0, 0, 44, 0}, reply.data(), 44).transferred, 44u);
}

// The sense tells the kinds of refusal apart: 20 for an unknown opcode, 24 for a bad CDB field, 21
// for an address out of range and 2C for a command out of sequence.
TEST_F(VirtualDriveTest, MalformedCommandsAreRefusedWithIllegalRequest) {
  std::uint8_t data[64] = {};
  struct BadCase {
    const char* name;
    std::vector<std::uint8_t> cdb;
    std::string sense;
  };
  const BadCase cases[] = {
      {"unknown opcode", {0x5A, 0, 0, 0, 0, 0, 0, 0, 64, 0}, "5/20/00"},
      {"inquiry vital product data", {0x12, 0x01, 0x80, 0, 44, 0}, "5/24/00"},
      {"read 10 in a 6-byte cdb", {0x28, 0, 0, 0, 0, 16}, "5/24/00"},
      {"read beyond the last block", {0x28, 0, 0, 0, 0x03, 0xE8, 0, 0, 1, 0}, "5/21/00"},
      {"receive results without a query", {0x1C, 0, 0, 0, 16, 0}, "5/2C/00"},
  };
  // A pending attention would answer the READ(10) with 6/29/00 before its address is checked.
  drive.SetPendingAttentions(0);
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SenseOf(Command(c.cdb, data, sizeof data)), c.sense);
  }
  // A request without any CDB is refused like an unknown opcode.
  ScsiRequest empty;
  ScsiResult r;
  drive.Execute(empty, &r);
  EXPECT_EQ(SenseOf(r), "5/20/00");
  EXPECT_EQ(r.sense[0], 0x70);
  // Counts the sense bytes after byte 7, so 10 belongs to the 18 bytes checked below.
  EXPECT_EQ(r.sense[7], 10);
  EXPECT_EQ(r.senseLength, 18);
}

TEST_F(VirtualDriveTest, Read10GivesDistinctBlocksUpToTheDataLength) {
  drive.SetPendingAttentions(0);
  // Room for three blocks while two are read; the third is there to show that nothing is written
  // past the transfer.
  std::vector<std::uint8_t> data(3 * 2048, 0xEE);
  ScsiResult r = Command({0x28, 0, 0, 0, 0, 16, 0, 0, 2, 0}, data.data(), 4096);
  ASSERT_EQ(r.status, kScsiGood);
  EXPECT_EQ(r.transferred, 4096u);
  EXPECT_EQ(data[0], 16);
  // The block number, 17, is XORed with the byte offset. 17 ^ 2048 is 0x811 and the cast keeps
  // 0x11, so block 17 starts with 17.
  EXPECT_EQ(data[2048], static_cast<std::uint8_t>(17 ^ 2048));
  EXPECT_EQ(data[4096], 0xEE);
  r = Command({0x28, 0, 0, 0, 0, 16, 0, 0, 2, 0}, data.data(), 100);
  EXPECT_EQ(r.transferred, 100u) << "a shorter buffer cuts the transfer";
  // A block count of 0 is a valid READ(10) that moves nothing.
  r = Command({0x28, 0, 0, 0, 0, 16, 0, 0, 0, 0}, data.data(), 2048);
  EXPECT_EQ(r.status, kScsiGood);
  EXPECT_EQ(r.transferred, 0u);
}

// Pending attentions are used up by READ(10) alone: TEST UNIT READY succeeds first and leaves all
// three in place, then three reads fail and the fourth works.
TEST_F(VirtualDriveTest, PowerOnAttentionsReachOnlyRead10AndComeBackAtEachPowerOn) {
  DriveConfig config;
  config.powerOnAttentions = 3;
  VirtualDrive fresh(config);
  std::vector<std::uint8_t> data(2048);
  const std::vector<std::uint8_t> read = {0x28, 0, 0, 0, 0, 16, 0, 0, 1, 0};
  EXPECT_EQ(Command(fresh, {0x00, 0, 0, 0, 0, 0}).status, kScsiGood);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(SenseOf(Command(fresh, read, data.data(), 2048)), "6/29/00");
  EXPECT_EQ(Command(fresh, read, data.data(), 2048).status, kScsiGood);
  // Sets the count back to the configured 3, even though all had been used up.
  fresh.PowerOn();
  EXPECT_EQ(fresh.PendingAttentions(), 3);
  EXPECT_EQ(SenseOf(Command(fresh, read, data.data(), 2048)), "6/29/00");

  config.powerOnAttentions = 0;
  VirtualDrive settled(config);
  EXPECT_EQ(Command(settled, read, data.data(), 2048).status, kScsiGood);
}

TEST_F(VirtualDriveTest, EjectIsRefusedWhileRemovalIsPreventedAndEmptiesTheTrayOtherwise) {
  drive.SetPendingAttentions(0);
  std::vector<std::uint8_t> data(2048);
  // In byte 4 of START STOP UNIT bit 0 is start and bit 1 is load/eject: 0x02 ejects, 0x03 loads,
  // and 0x01 starts without moving the tray.
  const std::vector<std::uint8_t> eject = {0x1B, 0, 0, 0, 0x02, 0};
  ASSERT_EQ(Command({0x1E, 0, 0, 0, 1, 0}).status, kScsiGood);
  EXPECT_TRUE(drive.RemovalPrevented());
  // The refusal changes nothing: the medium is still there, and the same command works once
  // removal is allowed again.
  EXPECT_EQ(SenseOf(Command(eject)), "5/53/02");
  EXPECT_TRUE(drive.MediumPresent());
  ASSERT_EQ(Command({0x1E, 0, 0, 0, 0, 0}).status, kScsiGood);
  EXPECT_EQ(Command(eject).status, kScsiGood);
  EXPECT_FALSE(drive.MediumPresent());
  EXPECT_EQ(SenseOf(Command({0x00, 0, 0, 0, 0, 0})), "2/3A/00");
  // Reads report the empty tray with the same sense as TEST UNIT READY. Attentions were set to 0
  // above, so they cannot hide it.
  EXPECT_EQ(SenseOf(Command({0x28, 0, 0, 0, 0, 16, 0, 0, 1, 0}, data.data(), 2048)), "2/3A/00");
  EXPECT_EQ(Command({0x1B, 0, 0, 0, 0x01, 0}).status, kScsiGood) << "start without load";
  EXPECT_FALSE(drive.MediumPresent());
  EXPECT_EQ(Command({0x1B, 0, 0, 0, 0x03, 0}).status, kScsiGood);
  EXPECT_TRUE(drive.MediumPresent());
  EXPECT_EQ(Command({0x00, 0, 0, 0, 0, 0}).status, kScsiGood);
}

// --- vendor identity query --------------------------------------------------

TEST_F(VirtualDriveTest, IdentityReplyCarriesTagAndLevel) {
  // Byte 3 counts what follows the first four bytes: 0x0C for a reply of 16. Function 0x40 is
  // echoed in byte 5, the tag is in bytes 6 and 7, the revision in 8 to 11 and the level in byte
  // 15.
  EXPECT_EQ(IdentityReply(drive), (std::vector<std::uint8_t>{0x88, 0, 0, 0x0C, 0, 0x40, 'p', 'm',
                                                             '1', 'A', '1', '2', 0, 0, 0, 0x20}));
  DriveConfig config;
  // A one-character tag leaves byte 7 at 0; it is not padded with a space.
  std::strcpy(config.tag, "p");
  config.level = 0x90;
  VirtualDrive other(config);
  const std::vector<std::uint8_t> reply = IdentityReply(other);
  EXPECT_EQ(reply[6], 'p');
  EXPECT_EQ(reply[7], 0);
  EXPECT_EQ(reply[15], 0x90);

  // A shorter allocation leaves the rest of the caller's buffer alone.
  std::vector<std::uint8_t> shortReply(16, 0xEE);
  // No new query is sent: the one from the start of the test still stands, so an answer can be
  // fetched more than once.
  const ScsiResult r = Command({0x1C, 0, 0, 0, 8, 0}, shortReply.data(), 16);
  EXPECT_EQ(r.transferred, 8u);
  EXPECT_EQ(shortReply[8], 0xEE);
}

// Two kinds of refusal: 26 when a field of the page is wrong, and 1A when the list length itself
// cannot be right, being longer than the data or shorter than the 8-byte header.
TEST_F(VirtualDriveTest, MalformedVendorPagesAreRefused) {
  struct PageCase {
    const char* name;
    std::function<ScsiResult()> send;
    std::string sense;
  };
  // The last arguments of Page are page length, list length, data length and page code. In
  // "identity with a long page" 8 and 12 agree with each other, but the query must be exactly 4
  // long.
  const PageCase cases[] = {
      {"identity with an argument", [&] { return Page(drive, 0x40, 0x01, 4, 8); }, "5/26/00"},
      {"identity with a long page", [&] { return Page(drive, 0x40, 0x00, 8, 12); }, "5/26/00"},
      {"page length disagrees with the list", [&] { return Page(drive, 0x40, 0x00, 4, 12); },
       "5/26/00"},
      {"other page code", [&] { return Page(drive, 0x40, 0x00, 4, 8, -1, 0x89); }, "5/26/00"},
      {"unknown function", [&] { return Page(drive, 0x50, 0x00, 4, 8); }, "5/26/00"},
      {"list longer than the data", [&] { return Page(drive, 0x40, 0x00, 4, 8, 4); }, "5/1A/00"},
      {"list shorter than a header", [&] { return Page(drive, 0x40, 0x00, 0, 4); }, "5/1A/00"},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SenseOf(c.send()), c.sense);
  }
  // A self test and an empty parameter list are accepted and do nothing.
  EXPECT_EQ(Command({0x1D, 0x04, 0, 0, 0, 0}).status, kScsiGood);
  EXPECT_EQ(Command({0x1D, 0x00, 0, 0, 0, 0}).status, kScsiGood);
}

// Every page is checked field by field, whatever it asks for: a wrong field
// is refused with its own sense, changes nothing, and the same page with the
// field right is taken next.
TEST_F(VirtualDriveTest, EveryPageIsRefusedWhenOneFieldIsWrong) {
  struct FieldCase {
    const char* name;
    Spoil spoil;
    std::string sense;
  };
  // Each entry spoils one byte, and the sense tells where: 24 for the CDB, 26 for the page. The
  // self-test bit is refused here because a page comes with it; with an empty parameter list it is
  // accepted.
  const FieldCase fields[] = {
      {"self-test bit", {1, 0x04, -1, 0}, "5/24/00"},
      {"page-format bit", {1, 0x10, -1, 0}, "5/24/00"},
      {"CDB byte 2", {2, 0x01, -1, 0}, "5/24/00"},
      {"CDB byte 5", {5, 0x80, -1, 0}, "5/24/00"},
      {"page byte 1", {-1, 0, 1, 0x01}, "5/26/00"},
      {"page byte 4", {-1, 0, 4, 0x20}, "5/26/00"},
      {"page byte 7", {-1, 0, 7, 0xFF}, "5/26/00"},
  };
  struct PageCase {
    const char* name;
    std::uint8_t function;
    std::uint8_t argument;
    // Used directly as the number of entries of steps to run: 7 for "block 6" means both prepares
    // and blocks 1 to 5.
    int before;  // download pages taken first: 0 none, 1 prepare 1, 2 both, 8 all blocks
  };
  const PageCase pages[] = {
      {"identity query", 0x40, 0x00, 0}, {"prepare 1", 0xF0, 0x00, 0},
      {"prepare 2", 0xF0, 0xFF, 1},      {"block 1", 0xC0, 0x01, 2},
      {"block 6", 0xC0, 0x06, 7},        {"finish", 0xC0, 0x00, 8},
  };
  for (const PageCase& p : pages) {
    for (const FieldCase& f : fields) {
      SCOPED_TRACE(std::string(p.name) + ", " + f.name);
      VirtualDrive d;
      // The full download up to the finish page, of which the first p.before entries are sent.
      // Only function and argument of these entries are used.
      const PageCase steps[] = {{"", 0xF0, 0x00, 0}, {"", 0xF0, 0xFF, 0}, {"", 0xC0, 1, 0},
                                {"", 0xC0, 2, 0},    {"", 0xC0, 3, 0},    {"", 0xC0, 4, 0},
                                {"", 0xC0, 5, 0},    {"", 0xC0, 6, 0}};
      for (int i = 0; i < p.before; ++i) {
        ASSERT_EQ(SpoiledPage(d, steps[i].function, steps[i].argument, {}).status, kScsiGood);
      }
      // Taken after the setup steps, so the checks below show that a wrong field leaves a running
      // download as it was. A page that is correct but out of order abandons it instead.
      const DownloadPhase phase = d.Phase();
      const std::uint32_t blocks = d.ReceivedBlocks();
      EXPECT_EQ(SenseOf(SpoiledPage(d, p.function, p.argument, f.spoil)), f.sense);
      EXPECT_EQ(d.Phase(), phase);
      EXPECT_EQ(d.ReceivedBlocks(), blocks);
      EXPECT_STREQ(d.Revision(), "1A12");
      // The drive is still waiting for the same step, so the correct page is accepted without
      // starting over.
      EXPECT_EQ(SpoiledPage(d, p.function, p.argument, {}).status, kScsiGood);
      // Finish is the one page of the table that flashes, and it does so once.
      EXPECT_EQ(d.FlashCount(), p.function == 0xC0 && p.argument == 0 ? 1u : 0u);
    }
  }
}

// --- download -----------------------------------------------------------------

TEST_F(VirtualDriveTest, ValidDownloadFlashesTheRecordedIdentity) {
  Download(drive, image);
  EXPECT_STREQ(drive.Revision(), "1A14");
  EXPECT_STREQ(drive.Tag(), "pm");
  EXPECT_EQ(drive.Level(), 0x20);
  EXPECT_EQ(drive.FlashCount(), 1u);
  EXPECT_EQ(drive.Phase(), DownloadPhase::Idle);
  // The received image can still be read after flashing, when the phase is already Idle.
  ASSERT_EQ(drive.ReceivedLength(), image.size());
  EXPECT_EQ(0, std::memcmp(drive.ReceivedImage(), image.data(), image.size()))
      << "blocks are assembled in arrival order, nothing reordered";
  std::vector<std::uint8_t> reply(44);
  ASSERT_EQ(Command({0x12, 0, 0, 0, 44, 0}, reply.data(), 44).status, kScsiGood);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(reply.data()) + 32, 4), "1A14");
  EXPECT_EQ(drive.PendingAttentions(), 1) << "the new firmware starts as after a reset";

  // A second download needs no power cycle in between. Revision, tag and level all differ, so a
  // value left from the first one would show.
  const std::vector<std::uint8_t> second = ImageWithRecord("1A15", "qx", 0x41);
  Download(drive, second);
  const std::vector<std::uint8_t> identity = IdentityReply(drive);
  EXPECT_EQ(identity[6], 'q');
  EXPECT_EQ(identity[7], 'x');
  EXPECT_EQ(identity[15], 0x41);
  EXPECT_EQ(drive.FlashCount(), 2u);
}

// Each case ends with a page that must be refused. The drive then drops the download, keeps its
// old firmware, and can still be updated from the beginning.
TEST_F(VirtualDriveTest, DownloadPagesOutOfOrderOrMalformedAreRefusedAndAbandonTheDownload) {
  std::vector<std::uint8_t> blank(kReceivedImageCapacity, 0);
  std::vector<std::uint8_t> badSum = image;
  // One bit flipped after the record was written, so the checksum in the record no longer fits.
  // Offset 0x7000 lies in block 1.
  badSum[0x7000] ^= 0x01;

  using Step = std::function<ScsiResult(VirtualDriveTest&, VirtualDrive&)>;
  // The steps take fixture and drive as arguments, so that the same step can be used in many
  // cases, each with its own drive.
  const Step p1 = [](VirtualDriveTest& t, VirtualDrive& d) { return t.Control(d, 0xF0, 0x00); };
  const Step p2 = [](VirtualDriveTest& t, VirtualDrive& d) { return t.Control(d, 0xF0, 0xFF); };
  const Step finish = [](VirtualDriveTest& t, VirtualDrive& d) { return t.Control(d, 0xC0, 0x00); };
  auto block = [this](int n) {
    return Step([n, this](VirtualDriveTest& t, VirtualDrive& d) { return t.Block(d, n, image); });
  };
  // Keeps a pointer and not a copy, so the image must live until the cases have run; the ones used
  // are locals of this test.
  auto blockOf = [](int n, const std::vector<std::uint8_t>* from) {
    return Step([n, from](VirtualDriveTest& t, VirtualDrive& d) { return t.Block(d, n, *from); });
  };
  // Images with every byte of the good one, in other places: a plain byte
  // sum cannot tell them from it, the record's CRC can.
  std::vector<std::uint8_t> swapped34 = image;
  // Block 3 is at 0x10000 and block 4 at 0x18000; the two change places.
  std::swap_ranges(swapped34.begin() + 2 * 0x8000, swapped34.begin() + 3 * 0x8000,
                   swapped34.begin() + 3 * 0x8000);
  std::vector<std::uint8_t> rotated26 = image;
  // Moves block 2 to the end, so the blocks go out as 1, 3, 4, 5, 6, 2.
  std::rotate(rotated26.begin() + 0x8000, rotated26.begin() + 2 * 0x8000, rotated26.end());
  std::vector<std::uint8_t> reversedGroups = image;  // blocks 2-6; block 1 holds the record
  // Five blocks hold 5 * 0x80 = 640 groups, so 320 swaps reverse them: group 0 with 639, group 1
  // with 638. The bytes inside a group keep their order.
  for (std::size_t g = 0; g < 5 * 0x80 / 2; ++g) {
    std::swap_ranges(reversedGroups.begin() + 0x8000 + g * 0x100,
                     reversedGroups.begin() + 0x8000 + (g + 1) * 0x100,
                     reversedGroups.end() - (g + 1) * 0x100);
  }
  const auto byteSum = [](const std::vector<std::uint8_t>& v) {
    std::uint32_t sum = 0;
    for (std::uint8_t b : v) sum += b;
    return sum;
  };
  // Checks the premise of these cases: each image differs from the good one and yet has the same
  // byte sum. Without this a refusal would not prove that order matters.
  for (const auto* moved : {&swapped34, &rotated26, &reversedGroups}) {
    ASSERT_TRUE(*moved != image);
    ASSERT_EQ(byteSum(*moved), byteSum(image));
  }
  // Both prepares, all six blocks from one image, then the given last step.
  auto wholeImage = [&](const std::vector<std::uint8_t>* from, const Step& last) {
    std::vector<Step> steps = {p1, p2};
    for (int n = 1; n <= 6; ++n) steps.push_back(blockOf(n, from));
    steps.push_back(last);
    return steps;
  };
  auto page = [](std::uint8_t f, std::uint8_t a, std::uint16_t pl, std::uint16_t ll) {
    return Step([=](VirtualDriveTest& t, VirtualDrive& d) { return t.Page(d, f, a, pl, ll); });
  };
  struct OrderCase {
    const char* name;
    std::vector<Step> steps;  // all but the last succeed
    std::string sense;
  };
  // Sense 80 means a page at the wrong time, 26 a malformed page and 81 a finish whose image is
  // incomplete or fails its check. So finish gives 80 before both prepares and 81 after them
  // without blocks. A seventh block gives 26 and not 80, as its number is outside 1 to 6.
  const std::vector<OrderCase> cases = {
      {"block before the prepares", {block(1)}, "5/80/00"},
      {"block after prepare 1 only", {p1, block(1)}, "5/80/00"},
      {"prepare 2 first", {p2}, "5/80/00"},
      {"prepare 2 twice", {p1, p2, p2}, "5/80/00"},
      {"finish first", {finish}, "5/80/00"},
      {"finish after prepare 1", {p1, finish}, "5/80/00"},
      {"block 2 first", {p1, p2, block(2)}, "5/80/00"},
      {"block repeated", {p1, p2, block(1), block(1)}, "5/80/00"},
      {"seventh block",
       {p1, p2, block(1), block(2), block(3), block(4), block(5), block(6), block(7)},
       "5/26/00"},
      {"block page length 8000h", {p1, p2, page(0xC0, 1, 0x8000, 0x8004)}, "5/26/00"},
      {"block in a control page", {p1, p2, page(0xC0, 1, 4, 8)}, "5/26/00"},
      {"finish in a block page", {p1, p2, block(1), page(0xC0, 0, 0x8004, 0x8008)}, "5/26/00"},
      {"prepare in a block page", {page(0xF0, 0, 0x8004, 0x8008)}, "5/26/00"},
      {"prepare argument 01h", {page(0xF0, 1, 4, 8)}, "5/26/00"},
      {"finish without blocks", {p1, p2, finish}, "5/81/00"},
      {"image without a record",
       {p1, p2, blockOf(1, &blank), blockOf(2, &blank), blockOf(3, &blank), blockOf(4, &blank),
        blockOf(5, &blank), blockOf(6, &blank), finish},
       "5/81/00"},
      {"image with a wrong sum",
       {p1, p2, blockOf(1, &badSum), blockOf(2, &badSum), blockOf(3, &badSum),
        blockOf(4, &badSum), blockOf(5, &badSum), blockOf(6, &badSum), finish},
       "5/81/00"},
      {"blocks 3 and 4 swapped", wholeImage(&swapped34, finish), "5/81/00"},
      {"blocks 2 to 6 rotated", wholeImage(&rotated26, finish), "5/81/00"},
      {"256-byte groups of blocks 2 to 6 reversed", wholeImage(&reversedGroups, finish),
       "5/81/00"},
      {"five blocks of six", {p1, p2, block(1), block(2), block(3), block(4), block(5), finish},
       "5/81/00"},
  };
  for (const OrderCase& c : cases) {
    SCOPED_TRACE(c.name);
    VirtualDrive d;
    // Stops before the last step, the one expected to fail. A failure in the setup ends the test,
    // since the sense checked afterwards would mean nothing.
    for (std::size_t i = 0; i + 1 < c.steps.size(); ++i) {
      ASSERT_EQ(c.steps[i](*this, d).status, kScsiGood) << "step " << i;
    }
    EXPECT_EQ(SenseOf(c.steps.back()(*this, d)), c.sense);
    EXPECT_EQ(d.Phase(), DownloadPhase::Idle);
    EXPECT_STREQ(d.Revision(), "1A12");
    EXPECT_EQ(d.FlashCount(), 0u);
    // Once abandoned the download must start again from prepare 1.
    EXPECT_EQ(SenseOf(Block(d, static_cast<int>(d.ReceivedBlocks()) + 1, image)), "5/80/00");
    // The same drive then takes a complete download, so a refused one leaves nothing behind that
    // blocks the next.
    Download(d, image);
    EXPECT_STREQ(d.Revision(), "1A14");
  }
}

// Prepare 1 is accepted in the middle of a download, where prepare 2 would be refused. The block
// with revision 9Z99 must be gone: the count ends at 6, not 7, and the flashed revision is 1A14.
TEST_F(VirtualDriveTest, Prepare1StartsTheDownloadAfresh) {
  ASSERT_EQ(Control(drive, 0xF0, 0x00).status, kScsiGood);
  ASSERT_EQ(Control(drive, 0xF0, 0xFF).status, kScsiGood);
  ASSERT_EQ(Block(drive, 1, ImageWithRecord("9Z99", "zz", 0)).status, kScsiGood);
  Download(drive, image);
  EXPECT_STREQ(drive.Revision(), "1A14");
  EXPECT_EQ(drive.ReceivedBlocks(), 6u);
}

// --- faults -----------------------------------------------------------------

TEST_F(VirtualDriveTest, InjectedFaultsDecideTheResultAndLeaveTheStateAlone) {
  std::vector<std::uint8_t> reply(44, 0xEE);
  const std::vector<std::uint8_t> tur = {0x00, 0, 0, 0, 0, 0};
  const std::vector<std::uint8_t> inquiry = {0x12, 0, 0, 0, 44, 0};

  // Check takes opcode, sense key, ASC and ASCQ, and these come back unchanged as "3/11/05".
  ASSERT_TRUE(drive.InjectFault(Fault::Check(0x00, 0x03, 0x11, 0x05)));
  ScsiResult r = Command(tur);
  EXPECT_EQ(SenseOf(r), "3/11/05");
  EXPECT_EQ(r.senseLength, 18);
  EXPECT_EQ(Command(tur).status, kScsiGood) << "fires once by default";

  // The second argument is how often the fault fires: two commands fail and the third is answered
  // normally.
  ASSERT_TRUE(drive.InjectFault(Fault::UnitAttention(0x12, 2)));
  EXPECT_EQ(SenseOf(Command(inquiry, reply.data(), 44)), "6/29/00");
  EXPECT_EQ(SenseOf(Command(inquiry, reply.data(), 44)), "6/29/00");
  EXPECT_EQ(reply[0], 0xEE) << "a faulted command moves no data";
  EXPECT_EQ(Command(inquiry, reply.data(), 44).status, kScsiGood);

  ASSERT_TRUE(drive.InjectFault(Fault::Of(FaultKind::Busy, 0x00)));
  r = Command(tur);
  EXPECT_EQ(r.status, kScsiBusy);
  // Busy is a bare status; sense data belongs to CHECK CONDITION.
  EXPECT_EQ(r.senseLength, 0);

  ASSERT_TRUE(drive.InjectFault(Fault::Of(FaultKind::Timeout, 0x1B)));
  r = Command({0x1B, 0, 0, 0, 0x02, 0});
  EXPECT_TRUE(r.timedOut);
  EXPECT_EQ(r.transferred, 0u);
  EXPECT_TRUE(drive.MediumPresent()) << "a timed-out eject did not run";

  // On a data-in command the fault cuts the reply: the status is still good, and transferred is
  // the sole sign that 10 bytes came instead of 44.
  Fault shortReply = Fault::Of(FaultKind::ShortTransfer, 0x12);
  shortReply.shortLength = 10;
  ASSERT_TRUE(drive.InjectFault(shortReply));
  std::fill(reply.begin(), reply.end(), 0xEE);
  r = Command(inquiry, reply.data(), 44);
  EXPECT_EQ(r.status, kScsiGood);
  EXPECT_EQ(r.transferred, 10u);
  EXPECT_EQ(reply[10], 0xEE);

  // On a data-out command it cuts what the drive gets to see. The list length says 8 but 4 bytes
  // arrive, so the drive itself refuses the page with 1A.
  Fault shortPage = Fault::Of(FaultKind::ShortTransfer, 0x1D);
  shortPage.shortLength = 4;
  ASSERT_TRUE(drive.InjectFault(shortPage));
  EXPECT_EQ(SenseOf(Control(drive, 0x40, 0x00)), "5/1A/00") << "the drive saw only 4 bytes";
}

TEST_F(VirtualDriveTest, FaultsMatchVendorPagesSkipAndRepeat) {
  // Limited to function 0xC0 with argument 3, so the prepares and blocks 1 and 2 pass without
  // using it up.
  ASSERT_TRUE(drive.InjectFault(Fault::Check(0x1D, 0x04, 0x44, 0x00).OnPage(0xC0, 0x03)));
  ASSERT_EQ(Control(drive, 0xF0, 0x00).status, kScsiGood);
  ASSERT_EQ(Control(drive, 0xF0, 0xFF).status, kScsiGood);
  EXPECT_EQ(Block(drive, 1, image).status, kScsiGood);
  EXPECT_EQ(Block(drive, 2, image).status, kScsiGood);
  EXPECT_EQ(SenseOf(Block(drive, 3, image)), "4/44/00");
  EXPECT_EQ(drive.ReceivedBlocks(), 2u) << "the faulted block was not taken";
  EXPECT_EQ(drive.Phase(), DownloadPhase::Receiving);
  // An injected fault leaves the download where it was, unlike a page the drive refuses as out of
  // order, so sending block 3 again succeeds.
  EXPECT_EQ(Block(drive, 3, image).status, kScsiGood);

  // RECEIVE DIAGNOSTIC RESULTS matches the query it answers.
  ASSERT_TRUE(drive.InjectFault(Fault::Check(0x1C, 0x05, 0x24, 0x00).OnFunction(0x40)));
  std::uint8_t reply[16];
  EXPECT_EQ(SenseOf(Command({0x1C, 0, 0, 0, 16, 0}, reply, 16)), "5/2C/00")
      << "without a query there is nothing to match";
  ASSERT_EQ(Control(drive, 0x40, 0x00).status, kScsiGood);
  EXPECT_EQ(SenseOf(Command({0x1C, 0, 0, 0, 16, 0}, reply, 16)), "5/24/00");

  Fault skipped = Fault::UnitAttention(0x00, 1);
  // Lets two matching commands through before the fault fires on the third. It is then used up, so
  // the fourth is good again.
  skipped.skip = 2;
  ASSERT_TRUE(drive.InjectFault(skipped));
  EXPECT_EQ(Command({0x00, 0, 0, 0, 0, 0}).status, kScsiGood);
  EXPECT_EQ(Command({0x00, 0, 0, 0, 0, 0}).status, kScsiGood);
  EXPECT_EQ(SenseOf(Command({0x00, 0, 0, 0, 0, 0})), "6/29/00");
  EXPECT_EQ(Command({0x00, 0, 0, 0, 0, 0}).status, kScsiGood);

  // Not used up by firing; it lasts until ClearFaults.
  ASSERT_TRUE(drive.InjectFault(Fault::Of(FaultKind::Busy, 0x00, kFaultAlways)));
  for (int i = 0; i < 20; ++i) EXPECT_EQ(Command({0x00, 0, 0, 0, 0, 0}).status, kScsiBusy);
  drive.ClearFaults();
  EXPECT_EQ(Command({0x00, 0, 0, 0, 0, 0}).status, kScsiGood);
}

// A fault beyond kMaxFaults is refused with false and not stored, so TEST UNIT READY still works.
// The slots are filled with lasting faults for an opcode this test does not send, so none of them
// becomes free by itself.
TEST_F(VirtualDriveTest, FaultSlotsAreFixedInNumber) {
  for (std::uint32_t i = 0; i < kMaxFaults; ++i) {
    EXPECT_TRUE(drive.InjectFault(Fault::Of(FaultKind::Busy, 0x77, kFaultAlways)));
  }
  EXPECT_FALSE(drive.InjectFault(Fault::Of(FaultKind::Busy, 0x00)));
  EXPECT_EQ(Command({0x00, 0, 0, 0, 0, 0}).status, kScsiGood);
  drive.ClearFaults();
  EXPECT_TRUE(drive.InjectFault(Fault::Of(FaultKind::Busy, 0x00)));
  EXPECT_EQ(Command({0x00, 0, 0, 0, 0, 0}).status, kScsiBusy);
}

// --- log --------------------------------------------------------------------

TEST_F(VirtualDriveTest, LogRecordsEachCommandWithItsPageAndResult) {
  drive.SetPendingAttentions(0);
  // Makes the first log entry a faulted command, to compare with the second, which the drive
  // refuses by itself.
  ASSERT_TRUE(drive.InjectFault(Fault::UnitAttention(0x12, 1)));
  std::vector<std::uint8_t> reply(44);
  // The long form of Command is needed to state a direction, which the log must keep.
  Command(drive, {0x12, 0, 0, 0, 44, 0}, reply.data(), 44, ScsiDirection::In);
  Block(drive, 1, image);

  ASSERT_EQ(drive.LogSize(), 2u);
  const LogEntry& inquiry = drive.LogAt(0);
  EXPECT_EQ(inquiry.sequence, 0u);
  EXPECT_EQ(inquiry.cdbLength, 6);
  EXPECT_EQ(inquiry.cdb[0], 0x12);
  EXPECT_EQ(inquiry.cdb[4], 44);
  EXPECT_EQ(inquiry.direction, ScsiDirection::In);
  EXPECT_EQ(inquiry.dataLength, 44u);
  // A plain INQUIRY carries no vendor page; the page fields are checked on the block entry below.
  EXPECT_FALSE(inquiry.hasPage);
  EXPECT_EQ(inquiry.status, kScsiCheckCondition);
  EXPECT_EQ(inquiry.senseKey, 6);
  EXPECT_EQ(inquiry.asc, 0x29);
  EXPECT_TRUE(inquiry.faulted);

  const LogEntry& block = drive.LogAt(1);
  EXPECT_EQ(block.direction, ScsiDirection::Out);
  EXPECT_EQ(block.dataLength, 0x8008u);
  ASSERT_TRUE(block.hasPage);
  EXPECT_EQ(block.pageCode, 0x88);
  EXPECT_EQ(block.pageLength, 0x8004);
  EXPECT_EQ(block.pageFunction, 0xC0);
  EXPECT_EQ(block.pageArgument, 1);
  EXPECT_EQ(block.asc, 0x80) << "a block before the prepares";
  // Tells an injected failure from a refusal by the drive; both are logged as CHECK CONDITION.
  EXPECT_FALSE(block.faulted);
  // With a page function just the pages of that function are counted, without one every command
  // with the opcode. Refused commands count too.
  EXPECT_EQ(drive.CountLogged(0x1D, 0xC0), 1u);
  EXPECT_EQ(drive.CountLogged(0x1D, 0xF0), 0u);
  EXPECT_EQ(drive.CountLogged(0x12), 1u);
}

// 300 commands go into a log of kLogCapacity entries. Index 0 is the oldest entry still kept, so
// it carries sequence 300 - kLogCapacity, and the last one carries 299.
TEST_F(VirtualDriveTest, LogIsARingOfFixedCapacity) {
  // The loop counter in byte 5 marks each command. It is cut to 8 bits, so the last one, 299, is
  // logged as 43.
  for (int i = 0; i < 300; ++i) Command({0x00, 0, 0, 0, 0, static_cast<std::uint8_t>(i)});
  EXPECT_EQ(drive.CommandCount(), 300u);
  ASSERT_EQ(drive.LogSize(), kLogCapacity);
  EXPECT_EQ(drive.LogAt(0).sequence, 300u - kLogCapacity);
  EXPECT_EQ(drive.LogAt(kLogCapacity - 1).sequence, 299u);
  EXPECT_EQ(drive.LogAt(kLogCapacity - 1).cdb[5], static_cast<std::uint8_t>(299));
  EXPECT_EQ(drive.LogAt(kLogCapacity).cdbLength, 0) << "outside the log: an empty entry";
  drive.ClearLog();
  EXPECT_EQ(drive.LogSize(), 0u);
  Command({0x00, 0, 0, 0, 0, 0});
  // ClearLog empties the log but does not restart the numbering, so the next command is number
  // 300.
  EXPECT_EQ(drive.LogAt(0).sequence, 300u);
}

// --- state blob -------------------------------------------------------------

TEST_F(VirtualDriveTest, StateBlobCarriesFirmwareAndDownloadAcrossInstances) {
  std::vector<std::uint8_t> blob(kStateSize);
  // A buffer one byte too small gives 0 instead of a shortened blob.
  EXPECT_EQ(drive.SaveState(blob.data(), kStateSize - 1), 0u);

  // Half a download, kept and continued by another instance.
  ASSERT_EQ(Control(drive, 0xF0, 0x00).status, kScsiGood);
  ASSERT_EQ(Control(drive, 0xF0, 0xFF).status, kScsiGood);
  ASSERT_EQ(Block(drive, 1, image).status, kScsiGood);
  ASSERT_EQ(Block(drive, 2, image).status, kScsiGood);
  ASSERT_EQ(drive.SaveState(blob.data(), kStateSize), kStateSize);
  auto next = std::make_unique<VirtualDrive>();
  ASSERT_TRUE(next->LoadState(blob.data(), kStateSize));
  EXPECT_EQ(next->Phase(), DownloadPhase::Receiving);
  // Goes on at block 3 with an instance that never saw blocks 1 and 2. They must have come with
  // the blob, or the record's check at the finish would fail.
  for (int n = 3; n <= 6; ++n) ASSERT_EQ(Block(*next, n, image).status, kScsiGood);
  ASSERT_EQ(Control(*next, 0xC0, 0x00).status, kScsiGood);
  EXPECT_STREQ(next->Revision(), "1A14");

  // The flashed firmware and the pending attention survive a restart.
  ASSERT_EQ(next->SaveState(blob.data(), kStateSize), kStateSize);
  auto restarted = std::make_unique<VirtualDrive>();
  ASSERT_TRUE(restarted->LoadState(blob.data(), kStateSize));
  EXPECT_STREQ(restarted->Revision(), "1A14");
  EXPECT_STREQ(restarted->Tag(), "pm");
  EXPECT_EQ(restarted->Level(), 0x20);
  EXPECT_EQ(restarted->FlashCount(), 1u);
  // The attention raised by flashing is part of the state and is still waiting after the reload.
  EXPECT_EQ(restarted->PendingAttentions(), 1);
  EXPECT_EQ(0, std::memcmp(restarted->ReceivedImage(), image.data(), image.size()));
}

// The blob comes from a flashed drive and is offered to a fresh one. Had LoadState taken over
// anything before refusing, it would show as revision 1A14 or a flash count of 1.
TEST_F(VirtualDriveTest, StateBlobThatIsNotOneIsRefusedAndChangesNothing) {
  std::vector<std::uint8_t> good(kStateSize);
  const std::unique_ptr<VirtualDrive> flashed = std::make_unique<VirtualDrive>();
  Download(*flashed, image);
  ASSERT_EQ(flashed->SaveState(good.data(), kStateSize), kStateSize);
  struct BlobCase {
    const char* name;
    std::size_t at;
    std::uint8_t value;
    std::uint32_t size;
  };
  // The last column is the size passed to LoadState, so the first case is refused for its length.
  // In the last one the block count is 7, one more than an image has.
  const BlobCase cases[] = {
      {"too short", 0, 'Q', kStateSize - 1},
      {"wrong magic", 0, 'X', kStateSize},
      {"wrong version", 4, 9, kStateSize},
      {"unknown phase", 5, 4, kStateSize},
      {"too many blocks", 16, 7, kStateSize},
  };
  for (const BlobCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A new copy for each case, so that one changed byte at most is wrong at a time.
    std::vector<std::uint8_t> blob = good;
    blob[c.at] = c.value;
    EXPECT_FALSE(drive.LoadState(blob.data(), c.size));
    EXPECT_STREQ(drive.Revision(), "1A12");
    EXPECT_EQ(drive.FlashCount(), 0u);
  }
  EXPECT_FALSE(drive.LoadState(nullptr, kStateSize));
}

}  // namespace
}  // namespace fwu::sim

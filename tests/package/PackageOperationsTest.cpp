// The package operations on packages the tests lay out themselves: the tag
// search over all entries, the send image, the class-sum verification, the
// check of a whole package and the block addressing.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "tests/package/PackageTestSupport.h"
#include "update/FirmwarePackage.h"
#include "update/PackageCheck.h"

namespace fwu {
namespace {

using test::HandEntry;
using test::OwnedPackage;
using test::PatternFirmware;

// A shorter prefix, a longer tag, another case, an empty string and a null pointer must all miss,
// and none may crash the search. Only the exact "pm" gives index 0.
TEST(FindPackage, MatchesTheWholeTagCaseSensitively) {
  const struct {
    const char* tag;
    int expected;
  } cases[] = {
      {"pm", 0}, {"PM", kNoPackage}, {"p", kNoPackage}, {"", kNoPackage},
      {"pmx", kNoPackage}, {"Pm", kNoPackage}, {nullptr, kNoPackage},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tag == nullptr ? "(null)" : c.tag);
    EXPECT_EQ(CarriedPackage().FindPackage(c.tag), c.expected);
  }
}

// A package of three entries: the search runs over all of them and returns
// the first match, and each entry's fields are read from its own slot of the
// parallel arrays.
class ThreeEntries : public ::testing::Test {
 protected:
  // The tag "pm" appears twice so that a search returning the last match would show. Levels and
  // block counts differ in every slot, and the last entry's -3 and 0 check that the accessors pass
  // on a negative level and a zero count as they are.
  ThreeEntries()
      : package_({HandEntry{PatternFirmware(1), "ab", "1A10", 0x41, 6},
                  HandEntry{PatternFirmware(2), "pm", "1A14", 0x20, 5},
                  HandEntry{PatternFirmware(3), "pm", "1A99", -3, 0}}) {}
  OwnedPackage package_;
};

// The cases fix the rules for a sound entry: a tag of two characters, a version of four, one to
// six blocks, and checksums that match the image. Both the index and the reason are compared.
TEST(FirstFaultyEntry, NamesTheFirstEntryThatFailsItsCheckAndWhy) {
  struct Case {
    const char* name;
    std::vector<HandEntry> entries;
    int spoiledImage;  // an entry with one stored image byte changed; -1 for none
    int entry;
    EntryFault fault;
  };
  const HandEntry sound{PatternFirmware(1), "pm", "1A14", 0x20, 6};
  HandEntry shortTag = sound;
  shortTag.tag = "p";
  HandEntry longVersion = sound;
  longVersion.version = "1A145";
  HandEntry noBlock = sound;
  noBlock.blockCount = 0;
  HandEntry sevenBlocks = sound;
  sevenBlocks.blockCount = 7;
  // A sound package and an empty one both give kNoPackage as the entry, so a caller has to look at
  // the fault to tell them apart. In the last case entry 1 has a changed byte and entry 2 no
  // blocks; the answer 1 shows that the lower index wins, whatever the kind of fault.
  const Case cases[] = {
      {"every entry sound", {sound, sound, sound}, -1, kNoPackage, EntryFault::None},
      {"no entry at all", {}, -1, kNoPackage, EntryFault::NoSuchEntry},
      {"a tag of one letter", {sound, shortTag}, -1, 1, EntryFault::MalformedIdentity},
      {"a version of five", {longVersion, sound}, -1, 0, EntryFault::MalformedIdentity},
      {"no block", {sound, sound, noBlock}, -1, 2, EntryFault::BlockCount},
      {"more blocks than an image", {sound, sevenBlocks}, -1, 1, EntryFault::BlockCount},
      {"a changed image byte", {sound, sound, sound}, 1, 1, EntryFault::Checksums},
      {"the first of two faults", {sound, sound, noBlock}, 1, 1, EntryFault::Checksums},
  };
  // One work buffer serves all cases without being cleared, so a verdict must not depend on what
  // the previous case left in it.
  std::vector<std::uint8_t> send(kSendImageSize);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OwnedPackage package(c.entries);
    // XOR with a nonzero value always changes the byte, so its class sum cannot stay the same.
    if (c.spoiledImage >= 0) {
      package.ImageAt(static_cast<std::size_t>(c.spoiledImage))[0x100] ^= 0x5A;
    }
    const PackageFault found = FirstFaultyEntry(package.View(), send.data());
    EXPECT_EQ(found.entry, c.entry);
    EXPECT_EQ(found.fault, c.fault);
  }
}

TEST_F(ThreeEntries, FindsTheFirstEntryCarryingTheTag) {
  const FirmwarePackage view = package_.View();
  EXPECT_EQ(view.FindPackage("ab"), 0);
  EXPECT_EQ(view.FindPackage("pm"), 1);
  EXPECT_EQ(view.FindPackage("zz"), kNoPackage);
}

TEST_F(ThreeEntries, ReadsEachEntryFromItsOwnSlot) {
  const FirmwarePackage view = package_.View();
  EXPECT_EQ(view.Level(0), 0x41);
  EXPECT_EQ(view.Level(1), 0x20);
  EXPECT_EQ(view.Level(2), -3);
  EXPECT_EQ(view.BlockCount(0), 6);
  EXPECT_EQ(view.BlockCount(1), 5);
  EXPECT_EQ(view.BlockCount(2), 0);
  EXPECT_STREQ(view.Version(2), "1A99");
  std::vector<std::uint8_t> send(kSendImageSize);
  // Entry n was laid out with pattern n + 1, hence the seed below. Each built image must pass
  // against its own sums and fail against those of the next entry; for entry 2 that is (2 + 1) % 3
  // = 0.
  for (int entry = 0; entry < 3; ++entry) {
    SCOPED_TRACE(entry);
    view.BuildSendImage(entry, send.data());
    EXPECT_TRUE(std::equal(send.begin(), send.begin() + kImageSize,
                           PatternFirmware(static_cast<std::uint32_t>(entry) + 1).begin()));
    EXPECT_TRUE(view.VerifySendImage(entry, send.data()));
    EXPECT_FALSE(view.VerifySendImage((entry + 1) % 3, send.data()));
  }
}

class SendImage : public ::testing::Test {
 protected:
  SendImage() : package_({HandEntry{PatternFirmware(7), "pm", "1A14", 0x20, 6}}) {}

  // Verification works on the image in send order, so the build must come first. Clearing the
  // buffer keeps bytes of an earlier build from hiding a build that wrote too little.
  bool BuildAndVerify() {
    const FirmwarePackage view = package_.View();
    send_.assign(kSendImageSize, 0);
    view.BuildSendImage(0, send_.data());
    return view.VerifySendImage(0, send_.data());
  }
  // Stored position of send position j.
  static std::uint32_t StoredPosition(std::uint32_t j) {
    // The upper bits pick the group of 256 bytes and the table gives the place inside it. Send
    // position 0x103 is stored at 0x100 + kImageOrderTable[3].
    return (j & ~0xFFu) + kImageOrderTable[j & 0xFF];
  }

  OwnedPackage package_;
  std::vector<std::uint8_t> send_;
};

TEST_F(SendImage, PutsEveryGroupInReceivingOrderAndLeavesTheSpareBytes) {
  const FirmwarePackage view = package_.View();
  // The fill value makes any write past the image visible: the bytes from kImageSize on must still
  // hold 0xA5 after the build.
  std::vector<std::uint8_t> send(kSendImageSize, 0xA5);
  view.BuildSendImage(0, send.data());
  const std::vector<std::uint8_t> firmware = PatternFirmware(7);
  EXPECT_TRUE(std::equal(firmware.begin(), firmware.end(), send.begin()));
  for (std::uint32_t j = kImageSize; j < kSendImageSize; ++j) EXPECT_EQ(send[j], 0xA5) << j;
}

TEST_F(SendImage, CarriedPackageVerifies) {
  std::vector<std::uint8_t> send(kSendImageSize);
  CarriedPackage().BuildSendImage(0, send.data());
  EXPECT_TRUE(CarriedPackage().VerifySendImage(0, send.data()));
}

TEST_F(SendImage, OneChangedStoredByteFailsVerification) {
  // Without this passing start, the failures expected below would prove nothing.
  ASSERT_TRUE(BuildAndVerify());
  // The positions include the first and last byte of the image and both sides of the first group
  // boundary, 0xFF and 0x100.
  const std::uint32_t positions[] = {0, 1, 0xFF, 0x100, 0x12345, 0x2FFF7, 0x2FFFF};
  const std::uint8_t deltas[] = {1, 0x80, 0xFF};
  for (std::uint32_t position : positions) {
    for (std::uint8_t delta : deltas) {
      SCOPED_TRACE(testing::Message() << "position " << position << " delta " << int(delta));
      std::uint8_t& byte = package_.ImageAt(0)[position];
      const std::uint8_t original = byte;
      // The addition wraps at 256, so a delta of 0xFF lowers a nonzero byte by one. No delta here
      // is a multiple of 256, so the byte always differs. It is restored after each check, leaving
      // one fault at a time.
      byte = static_cast<std::uint8_t>(byte + delta);
      EXPECT_FALSE(BuildAndVerify());
      byte = original;
    }
  }
  EXPECT_TRUE(BuildAndVerify());
}

// Two send positions of one group in the same class modulo 13 (i and i + 13k)
// can trade their bytes without any sum noticing; positions of different
// classes cannot.
TEST_F(SendImage, ExchangeWithinOneClassPassesAcrossClassesFails) {
  // Each pair must lie in one group. For the second, 13 * 19 = 247 = 0xF7, so 0x103 is paired with
  // 0x1FA, still in the group at 0x100. The failing pairs are neighbours, which never share a
  // class modulo 13.
  const struct {
    std::uint32_t first;
    std::uint32_t second;
    bool passes;
  } cases[] = {
      {0x000, 0x00D, true},
      {0x103, 0x103 + 13 * 19, true},
      {0x2FF00, 0x2FF00 + 13 * 9, true},
      {0x000, 0x001, false},
      {0x528, 0x529, false},
  };
  const std::vector<std::uint8_t> firmware = PatternFirmware(7);
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.first << " <-> " << c.second);
    ASSERT_EQ(c.first >> 8, c.second >> 8) << "one group";
    ASSERT_NE(firmware[c.first], firmware[c.second]) << "equal bytes would prove nothing";
    OwnedPackage package({HandEntry{firmware, "pm", "1A14", 0x20, 6}});
    std::uint8_t* image = package.ImageAt(0);
    // The bytes are swapped in stored order, so both positions go through StoredPosition. After
    // the build the exchange then appears at exactly the two send positions named in the case.
    std::swap(image[StoredPosition(c.first)], image[StoredPosition(c.second)]);
    const FirmwarePackage view = package.View();
    std::vector<std::uint8_t> send(kSendImageSize);
    view.BuildSendImage(0, send.data());
    EXPECT_EQ(send[c.first], firmware[c.second]);
    EXPECT_EQ(send[c.second], firmware[c.first]);
    EXPECT_EQ(view.VerifySendImage(0, send.data()), c.passes);
  }
}

TEST_F(SendImage, WordsThirteenToFifteenDoNotMatter) {
  const std::uint32_t values[] = {0, 1, 0xFFFFFFFFu, 0x12345678u};
  // The unused words must neither spoil a good image nor rescue a bad one. The intact round has to
  // run first, because the byte changed in the second is not restored.
  for (bool corrupt : {false, true}) {
    if (corrupt) package_.ImageAt(0)[0x4000] ^= 1;
    for (std::uint32_t value : values) {
      SCOPED_TRACE(testing::Message() << "corrupt " << corrupt << " value " << value);
      for (int word = 13; word < 16; ++word) {
        test::PutLe32(package_.ChecksumsAt(0) + 4 * word, value);
      }
      EXPECT_EQ(BuildAndVerify(), !corrupt);
    }
  }
}

// Word k lies at byte 4 * k, little-endian, so the thirteen words take bytes 0 to 51. Adding 1
// always gives a different value, even when it wraps, and restoring it ensures that each failure
// comes from the one word under test.
TEST_F(SendImage, EachWrongClassWordFailsVerification) {
  for (int word = 0; word < 13; ++word) {
    SCOPED_TRACE(word);
    std::uint8_t* field = package_.ChecksumsAt(0) + 4 * word;
    const std::uint32_t original = test::Le32(field);
    test::PutLe32(field, original + 1);
    EXPECT_FALSE(BuildAndVerify());
    test::PutLe32(field, original);
  }
  EXPECT_TRUE(BuildAndVerify());
}

// Block numbers start at 1: block 1 begins at offset 0 and block 6 at 5 * 0x8000 = 0x28000, ending
// at 0x2FFFF. The 16 bytes left in the send image belong to no block.
TEST(SendImageBlock, SixBlocksCoverTheImageExactly) {
  std::vector<std::uint8_t> send(kSendImageSize);
  const std::uint8_t* base = send.data();
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(SendImageBlock(base, n) - base, static_cast<std::ptrdiff_t>((n - 1) * 0x8000));
  }
  EXPECT_EQ(SendImageBlock(base, 6) + kBlockSize - 1 - base, 0x2FFFF);
  EXPECT_EQ(kSendImageSize - (SendImageBlock(base, 6) + kBlockSize - base), 16u);
  // This is the limit that makes an entry with seven blocks faulty; it has to agree with the block
  // size and the image size checked above.
  EXPECT_EQ(kMaxBlockCount, 6);
}

}  // namespace
}  // namespace fwu

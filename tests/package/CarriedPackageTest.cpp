// The package the program carries: its stored layout, byte for byte, and its
// consistency with the firmware image the build carried, both recomputed here
// from the layout's definition rather than through the package operations.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "firmware/FirmwareRecord.h"
#include "tools/pkggen/Pkggen.h"
#include "tests/package/PackageTestSupport.h"
#include "update/CarriedPackageData.h"
#include "update/FirmwarePackage.h"

namespace fwu {
namespace {

using test::CarriedFirmware;
using test::Le32;

// Checks one stored package from four sides: its raw bytes at offsets fixed here, the view that
// reads those same bytes, the firmware image it was made from, and the generated source text that
// holds it. The firmware comparison puts the image back in order and adds up its bytes in this
// code, so an error in the package operations cannot hide an error in the data. Size assertions
// come before loops and memory comparisons that would otherwise read past a shorter image.
constexpr std::uint32_t kLevelOffset = 0x0;
constexpr std::uint32_t kImageOffset = 0x4;
constexpr std::uint32_t kChecksumOffset = 0x30004;
constexpr std::uint32_t kBlockCountOffset = 0x30044;
// The layout adds up as 4 bytes of level, 0x30000 of image, sixteen 4-byte checksum words (0x40)
// and 4 bytes of block count: 0x30048.
constexpr std::uint32_t kPackageEnd = 0x30048;

TEST(CarriedPackage, HasTheStoredLayoutOfOneEntry) {
  ASSERT_EQ(carried::kStoredSize, kPackageEnd);
  ASSERT_EQ(carried::kEntryCount, 1);
  const std::uint8_t* stored = carried::kStored;
  // The level is checked byte by byte, which fixes its little-endian storage without a helper.
  EXPECT_EQ(stored[kLevelOffset], 0x20);
  EXPECT_EQ(stored[1], 0);
  EXPECT_EQ(stored[2], 0);
  EXPECT_EQ(stored[3], 0);
  // Six blocks of 0x8000 bytes make up the 0x30000-byte image.
  EXPECT_EQ(Le32(stored + kBlockCountOffset), 6u);
  // The sums use 13 classes, so the last three of the sixteen words carry nothing and are stored
  // as zero.
  for (int word = 13; word < 16; ++word) EXPECT_EQ(Le32(stored + kChecksumOffset + 4 * word), 0u);
  EXPECT_STREQ(carried::kTags[0], "pm");
  EXPECT_STREQ(carried::kVersions[0], "1A14");
}

TEST(CarriedPackage, ViewReadsTheFieldsAtTheirOffsets) {
  const FirmwarePackage& package = CarriedPackage();
  ASSERT_EQ(package.EntryCount(), 1);
  EXPECT_EQ(package.Level(0), 0x20);
  // Compares pointers, not contents: the view hands out the stored bytes in place, without a copy.
  EXPECT_EQ(package.Image(0), carried::kStored + kImageOffset);
  EXPECT_EQ(package.BlockCount(0), 6);
  for (int word = 0; word < kChecksumWords; ++word) {
    SCOPED_TRACE(word);
    EXPECT_EQ(package.Checksum(0, word), Le32(carried::kStored + kChecksumOffset + 4 * word));
  }
  EXPECT_STREQ(package.Tag(0), "pm");
  EXPECT_STREQ(package.Version(0), "1A14");
}

TEST(CarriedPackage, IsConsistentWithTheCarriedFirmware) {
  const std::vector<std::uint8_t>& firmware = CarriedFirmware();
  ASSERT_EQ(firmware.size(), kImageSize) << FWU_FIRMWARE_IMAGE_FILE;
  const std::uint8_t* image = carried::kStored + kImageOffset;
  std::uint32_t sums[13] = {};
  std::uint32_t plainSum = 0;
  for (std::uint32_t g = 0; g < 768; ++g) {
    for (std::uint32_t i = 0; i < 256; ++i) {
      // The table gives the place in the stored group for a byte's place in the firmware group:
      // firmware byte 256g + i is found at stored byte 256g + table[i]. The assertion stops at the
      // first mismatch instead of reporting up to 196,608 of them.
      ASSERT_EQ(image[256 * g + kImageOrderTable[i]], firmware[256 * g + i])
          << "group " << g << " position " << i;
    }
  }
  for (std::uint32_t j = 0; j < 0x30000; ++j) {
    // A byte counts towards the class of its position modulo 13, so positions 0, 13 and 26 share
    // class 0. At most 15,124 bytes of up to 255 fall in a class, so a 32-bit sum cannot overflow.
    sums[j % 13] += firmware[j];
    plainSum += firmware[j];
  }
  std::uint32_t wordSum = 0;
  for (int k = 0; k < 13; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(Le32(carried::kStored + kChecksumOffset + 4 * k), sums[k]);
    wordSum += sums[k];
  }
  // Every byte belongs to exactly one class, so the thirteen sums together must equal the plain
  // sum.
  EXPECT_EQ(wordSum, plainSum);
}

TEST(CarriedPackage, IsStoredReorderedNotAsTheDriveReceivesIt) {
  const std::vector<std::uint8_t>& firmware = CarriedFirmware();
  ASSERT_EQ(firmware.size(), kImageSize);
  EXPECT_NE(std::memcmp(carried::kStored + kImageOffset, firmware.data(), kImageSize), 0);
}

TEST(ImageOrderTable, IsAPermutationThatIsNotTheIdentity) {
  bool seen[256] = {};
  int fixedPoints = 0;
  for (int i = 0; i < 256; ++i) {
    // With 256 entries and no value twice, every place in a group is used once, so reordering
    // loses no byte.
    EXPECT_FALSE(seen[kImageOrderTable[i]]) << "position " << int(kImageOrderTable[i]) << " twice";
    seen[kImageOrderTable[i]] = true;
    if (kImageOrderTable[i] == i) ++fixedPoints;
  }
  EXPECT_LT(fixedPoints, 256);
}

// The placeholder records the identity the package announces, so that the
// virtual drive reports the new revision after a flash. A real image carries
// no record; then there is nothing to compare.
TEST(CarriedPackage, PlaceholderRecordMatchesTheEntryIdentity) {
  const std::vector<std::uint8_t>& firmware = CarriedFirmware();
  ASSERT_EQ(firmware.size(), kImageSize);
  if (std::memcmp(firmware.data() + firmware::kRecordOffset, firmware::kRecordMagic, 8) != 0) {
    GTEST_SKIP() << "the carried firmware is not the placeholder";
  }
  firmware::FirmwareIdentity identity{};
  ASSERT_TRUE(firmware::ReadFirmwareIdentity(firmware.data(), kImageSize, &identity));
  // The record's fields are taken by explicit length, so the comparison does not depend on a
  // terminator in them.
  EXPECT_EQ(std::string(identity.revision, 4), CarriedPackage().Version(0));
  EXPECT_EQ(std::string(identity.tag, 2), CarriedPackage().Tag(0));
  EXPECT_EQ(identity.level, static_cast<std::uint8_t>(CarriedPackage().Level(0)));
}

// The source file in the build tree is what the program was compiled from,
// and the generator's check accepts it.
TEST(CarriedPackage, GeneratedSourceHoldsTheCompiledBytesAndPassesTheCheck) {
  const std::vector<std::uint8_t> text = test::ReadBytes(FWU_PACKAGE_SOURCE_FILE);
  pkggen::ParsedPackage parsed;
  std::string why;
  ASSERT_TRUE(pkggen::ParseSource(std::string(text.begin(), text.end()), &parsed, &why)) << why;
  ASSERT_EQ(parsed.stored.size(), carried::kStoredSize);
  EXPECT_EQ(std::memcmp(parsed.stored.data(), carried::kStored, carried::kStoredSize), 0);
  std::vector<std::string> problems;
  EXPECT_TRUE(pkggen::CheckPackage(parsed, {CarriedFirmware()}, &problems));
  // Also fails the test if the check accepted the package but still listed a problem.
  for (const std::string& problem : problems) ADD_FAILURE() << problem;
}

}  // namespace
}  // namespace fwu

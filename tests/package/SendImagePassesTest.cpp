// The edges of the send image verification: every position of the image
// counts in its class, from the first byte to the last, and the largest byte
// values add up without overflow.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/package/PackageTestSupport.h"
#include "update/FirmwarePackage.h"

namespace fwu {
namespace {

using test::HandEntry;
using test::OwnedPackage;

// 13 x 16 positions: every class occurs 16 times in a span of this length,
// so a run of whole spans touches each class at many positions.
constexpr std::uint32_t kSpanBytes = 208;

class SendImagePasses : public ::testing::Test {
 protected:
  void Build(const std::vector<std::uint8_t>& firmware) {
    package_ = std::make_unique<OwnedPackage>(
        std::vector<HandEntry>{HandEntry{firmware, "pm", "1A14", 0x20, 6}});
    send_.assign(kSendImageSize, 0);
    package_->View().BuildSendImage(0, send_.data());
  }
  bool Verify() const { return package_->View().VerifySendImage(0, send_.data()); }

  std::unique_ptr<OwnedPackage> package_;
  std::vector<std::uint8_t> send_;
};

// One byte changed at any position makes the sums disagree: the first span,
// a span in the middle, the last whole span and the 48 bytes behind it.
TEST_F(SendImagePasses, EveryPositionCounts) {
  Build(test::PatternFirmware(11));
  ASSERT_TRUE(Verify());
  const std::uint32_t lastWholeSpan = kImageSize - kImageSize % kSpanBytes - kSpanBytes;
  const std::uint32_t starts[] = {0, 400 * kSpanBytes, lastWholeSpan};
  std::vector<std::uint32_t> positions;
  for (std::uint32_t start : starts) {
    for (std::uint32_t k = 0; k < kSpanBytes; ++k) positions.push_back(start + k);
  }
  for (std::uint32_t j = lastWholeSpan + kSpanBytes; j < kImageSize; ++j) positions.push_back(j);
  ASSERT_EQ(positions.back(), kImageSize - 1);
  for (std::uint32_t j : positions) {
    SCOPED_TRACE(j);
    send_[j] = static_cast<std::uint8_t>(send_[j] + 1);
    EXPECT_FALSE(Verify());
    send_[j] = static_cast<std::uint8_t>(send_[j] - 1);
  }
  EXPECT_TRUE(Verify());
}

// The largest byte values give the largest sums (15,124 x FFh in a class):
// an image of FFh bytes verifies, and one byte less anywhere does not.
TEST_F(SendImagePasses, LargestBytesDoNotOverflowThePartialSums) {
  Build(std::vector<std::uint8_t>(kImageSize, 0xFF));
  EXPECT_TRUE(Verify());
  for (std::uint32_t j : {0u, 207u, 0x15000u, kImageSize - 1}) {
    SCOPED_TRACE(j);
    send_[j] = 0xFE;
    EXPECT_FALSE(Verify());
    send_[j] = 0xFF;
  }
}

}  // namespace
}  // namespace fwu

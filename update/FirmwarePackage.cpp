// Operations on the stored firmware package: reading the parallel arrays of
// the stored layout, finding an entry by its tag, turning a stored image into
// the send image and checking the send image against the class checksums.
// Building and verifying are single passes over the image and use no memory
// beyond the caller's send-image buffer.
#include "update/FirmwarePackage.h"

#include <cstring>

namespace fwu {

namespace {

// The level bytes are padded so that the images and the words behind them
// start on a 4-byte boundary.
std::uint32_t LevelBytes(int entryCount) {
  return (static_cast<std::uint32_t>(entryCount) + 3u) & ~3u;
}

std::uint32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

}  // namespace

std::int8_t FirmwarePackage::Level(int entry) const {
  return static_cast<std::int8_t>(stored_[entry]);
}

const std::uint8_t* FirmwarePackage::Image(int entry) const {
  return stored_ + LevelBytes(entryCount_) + static_cast<std::uint32_t>(entry) * kImageSize;
}

std::uint32_t FirmwarePackage::Checksum(int entry, int word) const {
  const std::uint32_t tables =
      LevelBytes(entryCount_) + static_cast<std::uint32_t>(entryCount_) * kImageSize;
  return ReadLe32(stored_ + tables + static_cast<std::uint32_t>(entry) * 4u * kChecksumWords +
                  4u * static_cast<std::uint32_t>(word));
}

std::int32_t FirmwarePackage::BlockCount(int entry) const {
  const std::uint32_t counts = LevelBytes(entryCount_) +
                               static_cast<std::uint32_t>(entryCount_) *
                                   (kImageSize + 4u * kChecksumWords);
  return static_cast<std::int32_t>(ReadLe32(stored_ + counts + 4u * static_cast<std::uint32_t>(entry)));
}

int FirmwarePackage::FindPackage(const char* tag) const {
  if (tag == nullptr) return kNoPackage;
  for (int entry = 0; entry < entryCount_; ++entry) {
    if (std::strcmp(tags_[entry], tag) == 0) return entry;
  }
  return kNoPackage;
}

void FirmwarePackage::BuildSendImage(int entry, std::uint8_t* send) const {
  const std::uint8_t* image = Image(entry);
  for (std::uint32_t group = 0; group < kImageSize; group += kGroupSize) {
    for (std::uint32_t i = 0; i < kGroupSize; ++i) {
      send[group + i] = image[group + kImageOrderTable[i]];
    }
  }
}

bool FirmwarePackage::VerifySendImage(int entry, const std::uint8_t* send) const {
  std::uint32_t sums[kChecksumClasses] = {};
  for (std::uint32_t j = 0; j < kImageSize; ++j) sums[j % kChecksumClasses] += send[j];
  for (int word = 0; word < kChecksumClasses; ++word) {
    if (sums[word] != Checksum(entry, word)) return false;
  }
  return true;
}

}  // namespace fwu

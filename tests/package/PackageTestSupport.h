// Helpers of the package tests: the files the build generated, and a stored
// package that a test owns and may change. The layout arithmetic here is
// written out from the stored layout on purpose, independent of the code
// under test.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "update/FirmwarePackage.h"

namespace fwu::test {

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

// The firmware image the build carries, as the drive receives it.
inline const std::vector<std::uint8_t>& CarriedFirmware() {
  static const std::vector<std::uint8_t> image = ReadBytes(FWU_FIRMWARE_IMAGE_FILE);
  return image;
}

inline std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void PutLe32(std::uint8_t* p, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// One entry to lay out by hand.
struct HandEntry {
  std::vector<std::uint8_t> firmware;  // as the drive receives it
  std::string tag;
  std::string version;
  std::int8_t level = 0x20;
  std::int32_t blockCount = 6;
};

// A package laid out from first principles, owned by the test.
class OwnedPackage {
 public:
  explicit OwnedPackage(const std::vector<HandEntry>& entries) {
    const std::size_t n = entries.size();
    levelBytes_ = (static_cast<std::uint32_t>(n) + 3u) & ~3u;
    stored_.assign(levelBytes_ + n * (0x30000 + 64 + 4), 0);
    for (std::size_t e = 0; e < n; ++e) {
      const HandEntry& entry = entries[e];
      stored_[e] = static_cast<std::uint8_t>(entry.level);
      std::uint8_t* image = ImageAt(e);
      for (std::uint32_t g = 0; g < 768; ++g) {
        for (std::uint32_t i = 0; i < 256; ++i) {
          image[256 * g + kImageOrderTable[i]] = entry.firmware[256 * g + i];
        }
      }
      std::uint32_t sums[13] = {};
      for (std::uint32_t j = 0; j < 0x30000; ++j) sums[j % 13] += entry.firmware[j];
      for (int k = 0; k < 13; ++k) PutLe32(ChecksumsAt(e) + 4 * k, sums[k]);
      PutLe32(stored_.data() + levelBytes_ + n * (0x30000 + 64) + 4 * e,
              static_cast<std::uint32_t>(entry.blockCount));
      tagTexts_.push_back(entry.tag);
      versionTexts_.push_back(entry.version);
    }
    for (std::size_t e = 0; e < n; ++e) {
      tags_.push_back(tagTexts_[e].c_str());
      versions_.push_back(versionTexts_[e].c_str());
    }
  }

  // The views point into the texts of this object.
  OwnedPackage(const OwnedPackage&) = delete;
  OwnedPackage& operator=(const OwnedPackage&) = delete;

  FirmwarePackage View() const {
    return FirmwarePackage(stored_.data(), static_cast<int>(tags_.size()), tags_.data(),
                           versions_.data());
  }
  std::vector<std::uint8_t>& Stored() { return stored_; }
  std::uint8_t* ImageAt(std::size_t entry) {
    return stored_.data() + levelBytes_ + entry * 0x30000;
  }
  std::uint8_t* ChecksumsAt(std::size_t entry) {
    return stored_.data() + levelBytes_ + EntryCount() * 0x30000 + entry * 64;
  }

 private:
  std::size_t EntryCount() const { return (stored_.size() - levelBytes_) / (0x30000 + 64 + 4); }

  std::uint32_t levelBytes_ = 0;
  std::vector<std::uint8_t> stored_;
  std::vector<std::string> tagTexts_;
  std::vector<std::string> versionTexts_;
  std::vector<const char*> tags_;
  std::vector<const char*> versions_;
};

// Deterministic firmware-like bytes for hand-made entries.
inline std::vector<std::uint8_t> PatternFirmware(std::uint32_t seed) {
  std::vector<std::uint8_t> image(0x30000);
  std::uint32_t x = seed * 2654435761u + 1u;
  for (std::uint8_t& b : image) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  return image;
}

}  // namespace fwu::test

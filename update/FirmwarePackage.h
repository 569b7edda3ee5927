// The firmware package: the stored entries (level bytes, images in stored
// order, class checksums, block counts) plus the tag and version tables, and
// the operations on them. The carried package is generated at build time by
// tools/pkggen; tests build their own tables in the same layout.
#pragma once

#include <cstdint>

#include "update/ImageOrderTable.h"

namespace fwu {

inline constexpr std::uint32_t kImageSize = 0x30000;      // one stored image
inline constexpr std::uint32_t kSendImageSize = 0x30010;  // the worker's buffer
inline constexpr std::uint32_t kBlockSize = 0x8000;
inline constexpr std::uint32_t kGroupSize = 0x100;
inline constexpr int kChecksumWords = 16;
inline constexpr int kChecksumClasses = 13;
inline constexpr int kNoPackage = -1;
// The most blocks a send image holds: 6 x 8000h = 30000h.
inline constexpr std::int32_t kMaxBlockCount = static_cast<std::int32_t>(kImageSize / kBlockSize);

// Size of a stored table of n entries.
constexpr std::uint32_t StoredPackageSize(int n) {
  return ((static_cast<std::uint32_t>(n) + 3u) & ~3u) +
         static_cast<std::uint32_t>(n) * (kImageSize + 4u * kChecksumWords + 4u);
}

class FirmwarePackage {
 public:
  // stored: StoredPackageSize(entryCount) bytes; tags and versions: one text per entry.
  constexpr FirmwarePackage(const std::uint8_t* stored, int entryCount, const char* const* tags,
                            const char* const* versions)
      : stored_(stored), entryCount_(entryCount), tags_(tags), versions_(versions) {}

  int EntryCount() const { return entryCount_; }
  bool HasEntry(int entry) const { return entry >= 0 && entry < entryCount_; }
  std::int8_t Level(int entry) const;
  const std::uint8_t* Image(int entry) const;
  std::uint32_t Checksum(int entry, int word) const;
  std::int32_t BlockCount(int entry) const;
  const char* Tag(int entry) const { return tags_[entry]; }
  const char* Version(int entry) const { return versions_[entry]; }

  // Index of the first entry whose tag equals the text (case-sensitive), or kNoPackage.
  int FindPackage(const char* tag) const;
  // Fills the first kImageSize bytes of send from the entry's stored image.
  void BuildSendImage(int entry, std::uint8_t* send) const;
  // True when the 13 position-class sums of send equal checksum words 0 to 12.
  bool VerifySendImage(int entry, const std::uint8_t* send) const;

 private:
  const std::uint8_t* stored_;
  int entryCount_;
  const char* const* tags_;
  const char* const* versions_;
};

// Block n (from 1) of a send image.
inline const std::uint8_t* SendImageBlock(const std::uint8_t* send, int n) {
  return send + static_cast<std::uint32_t>(n - 1) * kBlockSize;
}

// The package carried by the program.
const FirmwarePackage& CarriedPackage();

}  // namespace fwu

// The identity record that the placeholder firmware image carries, so that
// the virtual drive can report the firmware it received. The record lies in
// the image as the drive receives it (the send image), at kRecordOffset:
//
//   bytes 0-7    "QK4410ID"
//   bytes 8-11   revision, 4 characters ("1A14")
//   bytes 12-13  tag, 2 characters ("pm")
//   byte  14     level character (20h)
//   byte  15     0
//   bytes 16-19  image sum, little-endian: the byte sum of the whole image
//                taken with these four bytes counted as zero
//   bytes 20-31  0
//
// A real drive firmware has no such record; the record is a property of the
// placeholder and of the virtual drive only. Freestanding: no library calls.
#pragma once

#include <cstdint>

namespace fwu::sim {

inline constexpr std::uint32_t kRecordOffset = 0x200;
inline constexpr std::uint32_t kRecordSize = 32;
inline constexpr char kRecordMagic[9] = "QK4410ID";

struct FirmwareIdentity {
  char revision[4];
  char tag[2];
  std::uint8_t level;
};

inline std::uint32_t ImageSumWithoutSumField(const std::uint8_t* image, std::uint32_t size) {
  std::uint32_t sum = 0;
  for (std::uint32_t i = 0; i < size; ++i) {
    if (i >= kRecordOffset + 16 && i < kRecordOffset + 20) continue;
    sum += image[i];
  }
  return sum;
}

// Reads and checks the record; false when the magic or the sum is wrong.
inline bool ReadFirmwareIdentity(const std::uint8_t* image, std::uint32_t size,
                                 FirmwareIdentity* identity) {
  if (size < kRecordOffset + kRecordSize) return false;
  const std::uint8_t* r = image + kRecordOffset;
  for (int i = 0; i < 8; ++i) {
    if (r[i] != static_cast<std::uint8_t>(kRecordMagic[i])) return false;
  }
  const std::uint32_t stored = static_cast<std::uint32_t>(r[16]) |
                               (static_cast<std::uint32_t>(r[17]) << 8) |
                               (static_cast<std::uint32_t>(r[18]) << 16) |
                               (static_cast<std::uint32_t>(r[19]) << 24);
  if (stored != ImageSumWithoutSumField(image, size)) return false;
  for (int i = 0; i < 4; ++i) identity->revision[i] = static_cast<char>(r[8 + i]);
  identity->tag[0] = static_cast<char>(r[12]);
  identity->tag[1] = static_cast<char>(r[13]);
  identity->level = r[14];
  return true;
}

// Writes a valid record into an image of size bytes: magic, identity and
// the sum of the image as it stands with the record in place. False when the
// image is too small to hold the record.
inline bool WriteFirmwareIdentity(std::uint8_t* image, std::uint32_t size,
                                  const FirmwareIdentity& identity) {
  if (size < kRecordOffset + kRecordSize) return false;
  std::uint8_t* r = image + kRecordOffset;
  for (std::uint32_t i = 0; i < kRecordSize; ++i) r[i] = 0;
  for (int i = 0; i < 8; ++i) r[i] = static_cast<std::uint8_t>(kRecordMagic[i]);
  for (int i = 0; i < 4; ++i) r[8 + i] = static_cast<std::uint8_t>(identity.revision[i]);
  r[12] = static_cast<std::uint8_t>(identity.tag[0]);
  r[13] = static_cast<std::uint8_t>(identity.tag[1]);
  r[14] = identity.level;
  const std::uint32_t sum = ImageSumWithoutSumField(image, size);
  for (int i = 0; i < 4; ++i) r[16 + i] = static_cast<std::uint8_t>(sum >> (8 * i));
  return true;
}

}  // namespace fwu::sim

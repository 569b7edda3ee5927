// The identity record that the placeholder firmware image carries, so that
// the virtual drive can check and report the firmware it received. The
// generator (tools/pkggen) writes it into the placeholder; the virtual drive
// (sim/) reads it at the finish of a download. The record lies in the image
// as the drive receives it (the send image), at kRecordOffset:
//
//   bytes 0-7    "QK4410ID"
//   bytes 8-11   revision, 4 characters ("1A14")
//   bytes 12-13  tag, 2 characters ("pm")
//   byte  14     level character (20h)
//   byte  15     0
//   bytes 16-19  image CRC-32, little-endian: the CRC-32 (the common
//                reflected polynomial EDB88320h, as zlib computes it) of
//                the whole image taken with these four bytes as zero
//   bytes 20-31  0
//
// A CRC, unlike a byte sum, changes when blocks or bytes change places, so
// the virtual drive refuses a download assembled in a wrong order as a real
// drive would. A real drive firmware has no such record; the record is a
// property of the placeholder and of the virtual drive only. Freestanding: no
// library calls, no writable tables.
#pragma once

#include <cstdint>

namespace fwu::firmware {

inline constexpr std::uint32_t kRecordOffset = 0x200;
inline constexpr std::uint32_t kRecordSize = 32;
inline constexpr std::uint32_t kRecordCrcOffset = 16;
inline constexpr char kRecordMagic[9] = "QK4410ID";

struct FirmwareIdentity {
  char revision[4];
  char tag[2];
  std::uint8_t level;
};

// The byte table of the CRC, built by the compiler (read-only data).
struct Crc32Table {
  std::uint32_t entry[256];
  constexpr Crc32Table() : entry() {
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int bit = 0; bit < 8; ++bit) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
      entry[n] = c;
    }
  }
};
inline constexpr Crc32Table kCrc32Table{};

// CRC-32 over size bytes, continuing from crc (0 to start).
inline std::uint32_t Crc32(const std::uint8_t* data, std::uint32_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::uint32_t i = 0; i < size; ++i) crc = kCrc32Table.entry[(crc ^ data[i]) & 0xFFu] ^ (crc >> 8);
  return ~crc;
}

// The CRC-32 of an image with the record's CRC field taken as zero.
inline std::uint32_t ImageCrcWithoutCrcField(const std::uint8_t* image, std::uint32_t size) {
  constexpr std::uint8_t kZeros[4] = {};
  const std::uint32_t field = kRecordOffset + kRecordCrcOffset;
  std::uint32_t crc = Crc32(image, field);
  crc = Crc32(kZeros, 4, crc);
  return Crc32(image + field + 4, size - field - 4, crc);
}

// Reads and checks the record; false when the image is too small, or the
// magic or the CRC is wrong.
inline bool ReadFirmwareIdentity(const std::uint8_t* image, std::uint32_t size,
                                 FirmwareIdentity* identity) {
  if (size < kRecordOffset + kRecordSize) return false;
  const std::uint8_t* r = image + kRecordOffset;
  for (int i = 0; i < 8; ++i) {
    if (r[i] != static_cast<std::uint8_t>(kRecordMagic[i])) return false;
  }
  const std::uint8_t* field = r + kRecordCrcOffset;
  const std::uint32_t stored = static_cast<std::uint32_t>(field[0]) |
                               (static_cast<std::uint32_t>(field[1]) << 8) |
                               (static_cast<std::uint32_t>(field[2]) << 16) |
                               (static_cast<std::uint32_t>(field[3]) << 24);
  if (stored != ImageCrcWithoutCrcField(image, size)) return false;
  for (int i = 0; i < 4; ++i) identity->revision[i] = static_cast<char>(r[8 + i]);
  identity->tag[0] = static_cast<char>(r[12]);
  identity->tag[1] = static_cast<char>(r[13]);
  identity->level = r[14];
  return true;
}

// Writes a valid record into an image of size bytes: magic, identity and
// the CRC of the image as it stands with the record in place. False when the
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
  const std::uint32_t crc = ImageCrcWithoutCrcField(image, size);
  for (int i = 0; i < 4; ++i) r[kRecordCrcOffset + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  return true;
}

}  // namespace fwu::firmware

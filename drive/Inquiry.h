// The standard INQUIRY reply as every part of the program reads it: the one
// length the program asks for, where the identification fields sit, the
// peripheral device type and the optical types a scan accepts. The
// transports, the drive check, the target search and the console program
// take these from here, so that no field offset is written as a bare number.
#pragma once

#include <cstdint>
#include <string>

namespace fwu::inquiry {

// Every INQUIRY of the program asks for this many bytes: the 36 bytes of the
// standard reply and the first eight vendor-specific ones.
inline constexpr std::uint8_t kLength = 44;

inline constexpr std::uint32_t kVendorOffset = 8;
inline constexpr std::uint32_t kVendorLength = 8;
inline constexpr std::uint32_t kProductOffset = 16;
inline constexpr std::uint32_t kProductLength = 16;
inline constexpr std::uint32_t kRevisionOffset = 32;
inline constexpr std::uint32_t kRevisionLength = 4;
// Vendor, product and revision in a row.
inline constexpr std::uint32_t kIdentificationLength = 28;
static_assert(kVendorOffset + kVendorLength == kProductOffset, "product follows vendor");
static_assert(kProductOffset + kProductLength == kRevisionOffset, "revision follows product");
static_assert(kRevisionOffset + kRevisionLength == kVendorOffset + kIdentificationLength,
              "the identification ends with the revision");
static_assert(kRevisionOffset + kRevisionLength <= kLength, "the fields lie in the reply");

// The peripheral device type of byte 0 (its low five bits).
inline std::uint8_t DeviceType(const std::uint8_t* reply) { return reply[0] & 0x1F; }

// Types a drive scan accepts: write-once (4), CD/DVD (5), optical memory (7).
inline bool IsOpticalType(std::uint8_t deviceType) {
  return deviceType == 4 || deviceType == 5 || deviceType == 7;
}

// A field as the drive gives it: at most length bytes, up to the first zero
// byte, blanks kept.
inline std::string Field(const std::uint8_t* reply, std::uint32_t offset, std::uint32_t length) {
  std::uint32_t used = 0;
  while (used < length && reply[offset + used] != 0) ++used;
  return std::string(reinterpret_cast<const char*>(reply + offset), used);
}

}  // namespace fwu::inquiry

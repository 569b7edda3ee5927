// The drive this program serves: its INQUIRY vendor and product, the rule
// that tells it from other drives, the optical device types a scan accepts,
// and the header of its vendor diagnostic pages (the identity query and the
// download pages). Both transports, the drive check and the target search
// read these from here.
#pragma once

#include <cstdint>
#include <cstring>

#include "drive/Cdb.h"

namespace fwu {

// The 8-character INQUIRY vendor identification (bytes 8 to 15).
inline constexpr char kVendorName[] = "VANTRIX ";
// The 16-character INQUIRY product identification (bytes 16 to 31).
inline constexpr char kModelName[] = "OPTIC-RW QK-4410";
inline constexpr std::uint32_t kInquiryProductOffset = 16;
inline constexpr std::uint32_t kInquiryProductLength = sizeof(kModelName) - 1;
static_assert(kInquiryProductLength == 16, "the product field is 16 characters");

// True when the INQUIRY reply (at least 32 bytes) names the supported model:
// all 16 product bytes equal the model name, with no zero byte among them.
inline bool ProductMatches(const std::uint8_t* inquiry) {
  return std::memcmp(inquiry + kInquiryProductOffset, kModelName, kInquiryProductLength) == 0;
}

// Peripheral device types of INQUIRY byte 0 that a drive scan accepts:
// write-once (4), CD/DVD (5) and optical memory (7).
inline bool IsOpticalType(std::uint8_t byte0) {
  const std::uint8_t type = byte0 & 0x1F;
  return type == 4 || type == 5 || type == 7;
}

// The first eight bytes of a vendor diagnostic page: 88h, 00h, the page
// length (the bytes after byte 3), 00h, the function, its argument, 00h.
inline constexpr std::uint32_t kVendorPageHeaderSize = 8;
inline constexpr std::uint8_t kVendorPageCode = 0x88;
inline void WriteVendorPageHeader(std::uint8_t* page, std::uint16_t pageLength,
                                  std::uint8_t function, std::uint8_t argument) {
  page[0] = kVendorPageCode;
  page[1] = 0x00;
  put_be16(page + 2, pageLength);
  page[4] = 0x00;
  page[5] = function;
  page[6] = argument;
  page[7] = 0x00;
}

}  // namespace fwu

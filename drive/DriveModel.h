// The drive this program serves: its INQUIRY vendor and product, the rule
// that tells it from other drives, and the header of its vendor diagnostic
// pages (the identity query and the download pages). The transports, the
// drive check and the target search read these from here.
#pragma once

#include <cstdint>
#include <cstring>

#include "drive/Cdb.h"
#include "drive/Inquiry.h"

namespace fwu {

// The 8-character INQUIRY vendor identification (bytes 8 to 15).
inline constexpr char kVendorName[] = "VANTRIX ";
// The 16-character INQUIRY product identification (bytes 16 to 31).
inline constexpr char kModelName[] = "OPTIC-RW QK-4410";
static_assert(sizeof(kVendorName) - 1 == inquiry::kVendorLength, "the vendor field is 8 bytes");
static_assert(sizeof(kModelName) - 1 == inquiry::kProductLength, "the product field is 16 bytes");

// True when the INQUIRY reply (at least 32 bytes) names the supported model:
// all 16 product bytes equal the model name, with no zero byte among them.
inline bool ProductMatches(const std::uint8_t* reply) {
  return std::memcmp(reply + inquiry::kProductOffset, kModelName, inquiry::kProductLength) == 0;
}

// True when byte 0 of an INQUIRY reply names a type a drive scan accepts.
inline bool IsOpticalType(std::uint8_t byte0) {
  return inquiry::IsOpticalType(static_cast<std::uint8_t>(byte0 & 0x1F));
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

// A standard INQUIRY reply built field by field, for the tests that give a
// virtual drive (VirtualDrive::SetInquiryData) or a transport's fake a reply
// of their own: another vendor or model, a field cut short by a zero byte, a
// reply shorter than its fields.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "drive/Inquiry.h"

namespace fwu::sim {

// byte0: the qualifier and device type. Each field is copied up to its width
// (embedded zero bytes too); a shorter one leaves zero bytes after it. The
// reply is the drive's 96 bytes, cut to length.
inline std::vector<std::uint8_t> InquiryReply(std::uint8_t byte0, const std::string& vendor,
                                              const std::string& product,
                                              const std::string& revision,
                                              std::size_t length = 96) {
  std::vector<std::uint8_t> reply(96, 0);
  reply[0] = byte0;
  reply[1] = 0x80;  // removable medium
  reply[3] = 0x32;  // response data format 2
  reply[4] = 91;    // additional length: bytes 5 to 95
  const auto put = [&reply](const std::string& field, std::uint32_t offset, std::uint32_t width) {
    std::memcpy(reply.data() + offset, field.data(), std::min<std::size_t>(field.size(), width));
  };
  put(vendor, inquiry::kVendorOffset, inquiry::kVendorLength);
  put(product, inquiry::kProductOffset, inquiry::kProductLength);
  put(revision, inquiry::kRevisionOffset, inquiry::kRevisionLength);
  reply.resize(length);
  return reply;
}

}  // namespace fwu::sim

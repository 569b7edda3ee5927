// What a scan hands out about one drive: where its transport reaches it and
// what its INQUIRY reply says. Selecting a drive takes this description; a
// front end that shows the drive formats its own text from the fields.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drive/Inquiry.h"

namespace fwu {

enum class DriveBusKind : std::uint8_t { Aspi, PassThrough, ScsiGeneric };

// Which fields mean something depends on the transport that scanned it.
struct DriveAddress {
  DriveBusKind bus = DriveBusKind::Aspi;
  int slot = -1;                    // the entry of the transport's own list
  std::uint8_t hostAdapter = 0;     // ASPI
  std::uint8_t target = 0;          // ASPI
  char driveLetter = 0;             // pass-through: 'A' to 'Z'
  std::string blockPath;            // SG_IO: "/dev/sr0"
  std::string genericPath;          // SG_IO: "/dev/sg0"; empty when none is bound
};

struct DriveDescription {
  DriveAddress address;
  // Each INQUIRY field as the drive gives it: up to its first zero byte,
  // blanks kept (inquiry::Field).
  std::string vendor;
  std::string product;
  std::string revision;
  std::uint8_t deviceType = 0x1F;
  bool optical = false;
};

using DriveList = std::vector<DriveDescription>;

// The description of a drive whose INQUIRY reply (inquiry::kLength bytes) is
// reply.
inline DriveDescription DescribeDrive(const DriveAddress& address, const std::uint8_t* reply) {
  DriveDescription drive;
  drive.address = address;
  drive.vendor = inquiry::Field(reply, inquiry::kVendorOffset, inquiry::kVendorLength);
  drive.product = inquiry::Field(reply, inquiry::kProductOffset, inquiry::kProductLength);
  drive.revision = inquiry::Field(reply, inquiry::kRevisionOffset, inquiry::kRevisionLength);
  drive.deviceType = inquiry::DeviceType(reply);
  drive.optical = inquiry::IsOpticalType(drive.deviceType);
  return drive;
}

// The 28 identification bytes as one text up to their first zero byte: a
// field cut short by a zero byte ends the text there.
inline std::string Identification(const DriveDescription& drive) {
  std::string text = drive.vendor;
  if (drive.vendor.size() < inquiry::kVendorLength) return text;
  text += drive.product;
  if (drive.product.size() < inquiry::kProductLength) return text;
  return text + drive.revision;
}

}  // namespace fwu

// Target search of the start-up: vendor filter, unit-attention clearing with
// a bound, and the version check of each candidate.
#include "app/TargetSearch.h"

#include <cstring>
#include <string>

#include "update/DriveCheck.h"

namespace fwu {

namespace {

constexpr std::uint8_t kAscPowerOnReset = 0x29;
constexpr std::uint8_t kAscMediumChanged = 0x28;
constexpr std::uint32_t kSettleReadLength = 2048;
constexpr std::uint32_t kSettleReadLba = 16;

bool IsSupportedVendor(const std::string& deviceText) {
  const std::size_t length = sizeof(kVendorName) - 1;
  return deviceText.size() >= kVendorOffset + length &&
         deviceText.compare(kVendorOffset, length, kVendorName) == 0;
}

// The device list text names the supported model: its INQUIRY product
// identification follows the vendor's.
bool IsSupportedModel(const std::string& deviceText) {
  const std::size_t offset = kVendorOffset + sizeof(kVendorName) - 1;
  const std::size_t length = sizeof(kModelName) - 1;
  return IsSupportedVendor(deviceText) && deviceText.size() >= offset + length &&
         deviceText.compare(offset, length, kModelName) == 0;
}

// Reads one block until the drive stops reporting power-on or medium-change
// attentions. The READ(10) status does not matter: only the sense tells
// whether another attention is pending. False when the bound ran out.
bool SettleUnitAttentions(DriveBus& bus, std::uint8_t* buffer) {
  for (int round = 0; round < kUnitAttentionRounds; ++round) {
    std::memset(buffer, 0, kSearchBufferSize);
    (void)bus.Read10(buffer, kSettleReadLength, kSettleReadLba, 1, 0, 0);
    std::uint8_t asc = 0;
    std::uint8_t ascq = 0;
    bus.LastSense(&asc, &ascq);
    if (asc != kAscPowerOnReset && asc != kAscMediumChanged) return true;
  }
  return false;
}

}  // namespace

TargetSearchResult SearchTarget(DriveBus& bus, const FirmwarePackage& package,
                                std::uint8_t* buffer) {
  TargetSearchResult result;
  const int count = bus.ScanDevices();
  for (int index = 0; index < count; ++index) {
    const std::string deviceText = bus.DeviceText(index);
    if (!IsSupportedVendor(deviceText)) continue;
    const bool model = IsSupportedModel(deviceText);
    bus.SelectDevice(static_cast<std::uint8_t>(index));
    if (!SettleUnitAttentions(bus, buffer)) {
      result.modelDriveUnusable |= model;
      continue;
    }
    std::memset(buffer, 0, kSearchBufferSize);
    switch (CheckDrive(bus, package, buffer, nullptr)) {
      case DriveVerdict::UpdateNeeded:
        result.targetFound = true;
        result.targetIndex = index;
        return result;
      case DriveVerdict::UpdateNotNeeded:
        result.currentDriveSeen = true;
        break;
      case DriveVerdict::NotSupported:
      case DriveVerdict::FirmwareNotSupported:
        result.modelDriveUnusable |= model;
        break;
    }
  }
  return result;
}

}  // namespace fwu

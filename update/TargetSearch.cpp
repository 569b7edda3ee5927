// The rule of the drives both programs take, and the Windows start-up's
// target search: vendor filter, unit-attention clearing with a bound, and the
// version check of each candidate.
#include "update/TargetSearch.h"

#include <cstring>
#include <string>

#include "update/DriveCheck.h"

namespace fwu {

namespace {

constexpr std::uint8_t kAscPowerOnReset = 0x29;
constexpr std::uint8_t kAscMediumChanged = 0x28;
constexpr std::uint32_t kSettleReadLength = 2048;
constexpr std::uint32_t kSettleReadLba = 16;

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

bool IsSupportedVendor(const DriveDescription& drive) {
  return drive.optical && drive.vendor == kVendorName;
}

bool IsSupportedModel(const DriveDescription& drive) {
  return IsSupportedVendor(drive) && drive.product == kModelName;
}

TargetSearchResult SearchTarget(DriveBus& bus, const FirmwarePackage& package,
                                std::uint8_t* buffer) {
  TargetSearchResult result;
  const DriveList drives = bus.ScanDevices();
  for (std::size_t index = 0; index < drives.size(); ++index) {
    const DriveDescription& drive = drives[index];
    if (!IsSupportedVendor(drive)) continue;
    const bool model = IsSupportedModel(drive);
    bus.SelectDevice(drive);
    if (!SettleUnitAttentions(bus, buffer)) {
      result.modelDriveUnusable |= model;
      continue;
    }
    std::memset(buffer, 0, kSearchBufferSize);
    switch (CheckDrive(bus, package, buffer, nullptr)) {
      case DriveVerdict::UpdateNeeded:
        result.targetFound = true;
        result.targetIndex = static_cast<int>(index);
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

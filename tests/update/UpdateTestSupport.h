// The bench of the update tests: virtual drives behind drive letters of the
// pass-through seam double, with the real transports and DriveBus on top
// (sim/DriveRig.h), and copies of the carried package that a test may spoil.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "drive/DriveBus.h"
#include "firmware/FirmwareRecord.h"
#include "sim/DriveRig.h"
#include "sim/ScriptedSystem.h"
#include "sim/VirtualDrive.h"
#include "update/CarriedPackageData.h"
#include "update/FirmwarePackage.h"

namespace fwu::test {

// Drives behind E: (index 0) and, when asked, F: (index 1), on an XP system.
class DriveBench {
 public:
  explicit DriveBench(const sim::DriveConfig& config, int drives = 1) : rig_(system_, 'E') {
    for (int i = 0; i < drives; ++i) {
      drives_.push_back(std::make_unique<sim::VirtualDrive>(config));
      rig_.Attach(*drives_.back());
    }
    listed_ = rig_.Bus().ScanDevices();
    for (auto& drive : drives_) drive->ClearLog();
    rig_.passThrough.ClearRecords();
    if (!listed_.empty()) rig_.Bus().SelectDevice(listed_.front());
  }

  DriveBus& Bus() { return rig_.Bus(); }
  sim::VirtualDrive& Drive(int index = 0) { return *drives_[index]; }
  sim::FakePassThroughApi& Api() { return rig_.passThrough; }
  int Scanned() const { return static_cast<int>(listed_.size()); }
  // The scan's description of a drive; an empty one beyond the list.
  DriveDescription Listed(int index) const {
    return index < Scanned() ? listed_[index] : DriveDescription();
  }

 private:
  std::vector<std::unique_ptr<sim::VirtualDrive>> drives_;
  sim::ScriptedSystem system_;
  sim::DriveRig rig_;
  DriveList listed_;
};

// A copy of the carried package's stored bytes, viewed with its texts.
class PackageCopy {
 public:
  PackageCopy() : stored_(carried::kStored, carried::kStored + carried::kStoredSize) {}
  FirmwarePackage View() const {
    return FirmwarePackage(stored_.data(), carried::kEntryCount, tags_.data(), versions_.data());
  }
  // The first entry's tag and version texts as the package's tables give them.
  void SetIdentity(const char* tag, const char* version) {
    tags_[0] = tag;
    versions_[0] = version;
  }
  void SetChecksumWord(int word, std::uint32_t value) {
    Put(4 + kImageSize + 4 * static_cast<std::uint32_t>(word), value);
  }
  std::uint32_t ChecksumWord(int word) const { return View().Checksum(0, word); }
  void SetBlockCount(std::uint32_t value) { Put(4 + kImageSize + 64, value); }

 private:
  void Put(std::uint32_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) stored_[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
  std::vector<std::uint8_t> stored_;
  std::vector<const char*> tags_{carried::kTags, carried::kTags + carried::kEntryCount};
  std::vector<const char*> versions_{carried::kVersions, carried::kVersions + carried::kEntryCount};
};

inline std::vector<std::uint8_t> CarriedFirmware() {
  std::ifstream in(FWU_FIRMWARE_IMAGE_FILE, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>());
}

// The virtual drive accepts a download only when the image carries the
// placeholder's identity record; a real firmware image has none.
inline bool CarriesPlaceholder() {
  const std::vector<std::uint8_t> image = CarriedFirmware();
  firmware::FirmwareIdentity identity{};
  return firmware::ReadFirmwareIdentity(image.data(), static_cast<std::uint32_t>(image.size()),
                                   &identity);
}

#define FWU_REQUIRE_PLACEHOLDER()                                                    \
  if (!::fwu::test::CarriesPlaceholder())                                            \
  GTEST_SKIP() << "the carried firmware is not the placeholder; the virtual drive " \
                  "would refuse it"

}  // namespace fwu::test

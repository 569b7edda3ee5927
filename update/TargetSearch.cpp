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
    const std::uint8_t asc = bus.Read10(buffer, kSettleReadLength, kSettleReadLba, 1, 0, 0).Asc();
    if (asc != kAscPowerOnReset && asc != kAscMediumChanged) return true;
  }
  return false;
}

// What the check of one drive learnt: whether its INQUIRY answered, and with
// which revision.
class AnswerWatch : public CheckObserver {
 public:
  void InquiryFinished(bool succeeded, const char* revision) override {
    inquired = succeeded;
    if (succeeded && revision != nullptr) this->revision = revision;
  }

  bool inquired = false;
  std::string revision;
};

// Whether a drive of the model that is no target gave a definite answer,
// one that the next start would get again: it answered its INQUIRY with
// another firmware line, or its identity with a tag of no carried entry, or
// a revision outside the carried range. Only a failed command may answer
// otherwise next time. The check tells a failed identity query from a tag
// of no entry by the same verdict, so the identity is read once more to
// tell them apart.
bool DefiniteAnswer(DriveVerdict verdict, const AnswerWatch& watch, DriveBus& bus,
                    const FirmwarePackage& package, std::uint8_t* buffer) {
  if (!watch.inquired) return false;
  // A revision of line 1 other than 1A, or one outside the carried range
  // once the tag matched: answers, both.
  if (verdict == DriveVerdict::FirmwareNotSupported) return true;
  // Refused on the INQUIRY data alone: another product or firmware line.
  if (watch.revision.compare(0, 2, "1A") != 0) return true;
  std::memset(buffer, 0, kSearchBufferSize);
  int entry = 0;
  std::string failureText;
  return SelectPackage(bus, package, buffer, &entry, &failureText) == SelectOutcome::NoEntry;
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
    AnswerWatch watch;
    const DriveVerdict verdict = CheckDrive(bus, package, buffer, &watch);
    switch (verdict) {
      case DriveVerdict::UpdateNeeded:
        result.targetFound = true;
        result.targetIndex = static_cast<int>(index);
        return result;
      case DriveVerdict::UpdateNotNeeded:
        result.currentDriveSeen = true;
        break;
      case DriveVerdict::NotSupported:
      case DriveVerdict::FirmwareNotSupported:
        if (model && !DefiniteAnswer(verdict, watch, bus, package, buffer)) {
          result.modelDriveUnusable = true;
        }
        break;
    }
  }
  return result;
}

}  // namespace fwu

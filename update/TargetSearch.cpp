// The one target finder of both programs: the examination of each drive
// (unit-attention clearing with a bound, the version check, the second
// identity read that tells a lasting refusal), the stop at the first drive
// that needs the update, and the ranking the console program takes its best
// drive by.
#include "update/TargetSearch.h"

#include <cstring>
#include <string>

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

// What the check of one drive learnt on its way: whether its INQUIRY
// answered and with which revision, the entry its tag matched, and the
// command it ended with.
class CheckRecord : public CheckObserver {
 public:
  void InquiryFinished(bool succeeded, const char* revision) override {
    inquired = succeeded;
    if (succeeded && revision != nullptr) this->revision = revision;
  }
  void PackageMatched(int entry) override { this->entry = entry; }
  void CommandFailed(const CommandOutcome& outcome) override { failed = outcome; }

  bool inquired = false;
  std::string revision;
  int entry = kNoPackage;
  CommandOutcome failed;
};

// Whether a drive of the model refused by its check gave an answer that the
// next start would get again: it answered its INQUIRY with another firmware
// line, or its identity with a tag of no carried entry, or a revision
// outside the carried range. Only a failed command may answer otherwise next
// time. The check tells a failed identity query from a tag of no entry by
// the same verdict, so the identity is read once more to tell them apart.
bool LastingRefusal(DriveVerdict verdict, const CheckRecord& record, DriveBus& bus,
                    const FirmwarePackage& package, std::uint8_t* buffer) {
  if (!record.inquired) return false;
  // A revision of line 1 other than 1A, or one outside the carried range
  // once the tag matched: answers, both.
  if (verdict == DriveVerdict::FirmwareNotSupported) return true;
  // Refused on the INQUIRY data alone: another product or firmware line.
  if (record.revision.compare(0, 2, "1A") != 0) return true;
  std::memset(buffer, 0, kSearchBufferSize);
  int entry = 0;
  std::string failureText;
  return SelectPackage(bus, package, buffer, &entry, &failureText) == SelectOutcome::NoEntry;
}

// The console program's order of what it would rather report: a drive to
// update, a current one, firmware of another line, a drive the check
// refused, and last a drive whose check failed or that gave no answer.
int Rank(const DriveFinding& finding) {
  if (finding.examination != Examination::Checked) return 1;
  switch (finding.verdict) {
    case DriveVerdict::UpdateNeeded:
      return 5;
    case DriveVerdict::UpdateNotNeeded:
      return 4;
    case DriveVerdict::FirmwareNotSupported:
      return 3;
    case DriveVerdict::NotSupported:
      break;
  }
  return finding.failed.errorText.empty() ? 2 : 1;
}

}  // namespace

bool IsSupportedVendor(const DriveDescription& drive) {
  return drive.optical && drive.vendor == kVendorName;
}

bool IsSupportedModel(const DriveDescription& drive) {
  return IsSupportedVendor(drive) && drive.product == kModelName;
}

DriveFinding ExamineDrive(DriveBus& bus, const FirmwarePackage& package, std::uint8_t* buffer,
                          const DriveDescription& drive, bool asked, const TargetPolicy& policy) {
  DriveFinding finding;
  if (!asked) {
    finding.examination = Examination::Unasked;
    return finding;
  }
  if (!policy.looksAt(drive)) return finding;
  bus.SelectDevice(drive);
  if (policy.settlesUnitAttentions && !SettleUnitAttentions(bus, buffer)) {
    finding.examination = Examination::Unsettled;
    return finding;
  }
  std::memset(buffer, 0, kSearchBufferSize);
  CheckRecord record;
  finding.examination = Examination::Checked;
  finding.verdict = CheckDrive(bus, package, buffer, &record);
  finding.entry = record.entry;
  finding.failed = record.failed;
  const bool refused = finding.verdict == DriveVerdict::NotSupported ||
                       finding.verdict == DriveVerdict::FirmwareNotSupported;
  if (refused && policy.asksRefusedDrivesAgain && IsSupportedModel(drive)) {
    finding.lastingRefusal = LastingRefusal(finding.verdict, record, bus, package, buffer);
  }
  return finding;
}

int FindTarget(DriveBus& bus, const FirmwarePackage& package, std::uint8_t* buffer,
               const DriveList& drives, const std::vector<bool>& unasked,
               const TargetPolicy& policy, FindingObserver& observer) {
  int taken = -1;
  int takenRank = 0;
  for (std::size_t position = 0; position < drives.size(); ++position) {
    const bool asked = position >= unasked.size() || !unasked[position];
    const DriveFinding finding =
        ExamineDrive(bus, package, buffer, drives[position], asked, policy);
    observer.DriveExamined(position, finding);
    if (finding.examination == Examination::Checked &&
        finding.verdict == DriveVerdict::UpdateNeeded) {
      return static_cast<int>(position);
    }
    // Of equal rank the first stays taken.
    if (policy.takesBestVerdict && finding.examination != Examination::PassedOver &&
        Rank(finding) > takenRank) {
      taken = static_cast<int>(position);
      takenRank = Rank(finding);
    }
  }
  return taken;
}

namespace {

// What the start-up learns of the drives that are not its target.
class StartupWatch : public FindingObserver {
 public:
  StartupWatch(const DriveList& drives, TargetSearchResult& result)
      : drives_(drives), result_(result) {}

  void DriveExamined(std::size_t position, const DriveFinding& finding) override {
    const bool checked = finding.examination == Examination::Checked;
    if (checked && finding.verdict == DriveVerdict::UpdateNotNeeded) {
      result_.currentDriveSeen = true;
    }
    const bool answered =
        checked && (finding.verdict == DriveVerdict::UpdateNeeded ||
                    finding.verdict == DriveVerdict::UpdateNotNeeded || finding.lastingRefusal);
    if (IsSupportedModel(drives_[position]) && !answered) result_.modelDriveUnusable = true;
  }

 private:
  const DriveList& drives_;
  TargetSearchResult& result_;
};

}  // namespace

TargetSearchResult SearchTarget(DriveBus& bus, const FirmwarePackage& package,
                                std::uint8_t* buffer) {
  TargetSearchResult result;
  const DriveList drives = bus.ScanDevices();
  StartupWatch watch(drives, result);
  result.targetIndex = FindTarget(bus, package, buffer, drives, {}, kStartupPolicy, watch);
  result.targetFound = result.targetIndex >= 0;
  return result;
}

}  // namespace fwu

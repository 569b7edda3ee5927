// Which drive each program takes for an update, and why. Both programs hand
// the drives of one scan, in the scan's order, to one finder (FindTarget).
// It examines each drive its policy looks at (selects it, checks it with
// CheckDrive), tells of every drive what it found, and stops at the first
// drive that needs the carried firmware: no command goes to a later drive.
// Only a drive whose scan description names the supported vendor and model
// (IsSupportedModel) is ever updated.
//
// The Windows start-up (kStartupPolicy, through SearchTarget) looks at every
// drive of the supported vendor, reads its pending unit attentions away by
// READ(10) rounds before the check, and takes only a drive that needs the
// update; it stays selected in the DriveBus. The others tell the start-up
// whether a drive already carries this firmware and whether a drive of the
// model gave no answer to go by.
//
// The console program (kConsolePolicy) looks only at drives of the model and
// takes the best verdict, so that it tells why none of the model can be
// updated: one to update, else one that is current, else one of another
// firmware line, else one its check refused, else one whose check failed or
// that the scan could not ask; of equal ones the first. It runs no READ(10)
// rounds: the kernel's own commands at attach (TEST UNIT READY, GET EVENT
// STATUS NOTIFICATION) have read the power-on attention away, each command
// of ours is sent again on a unit attention (drive/UnitAttentionRetry.h),
// and a READ(10) of a disc is a command the update does not need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "drive/CommandOutcome.h"
#include "drive/DriveBus.h"
#include "drive/DriveModel.h"
#include "update/DriveCheck.h"
#include "update/FirmwarePackage.h"

namespace fwu {

// An optical drive whose INQUIRY vendor field is kVendorName in full, and
// whose product field is kModelName in full.
bool IsSupportedVendor(const DriveDescription& drive);
bool IsSupportedModel(const DriveDescription& drive);

// The work buffer that serves every command of the finder.
inline constexpr std::size_t kSearchBufferSize = 3000;

// READ(10) rounds spent at most on reading away unit attentions of one
// drive. A drive that still reports one after the last round is skipped: it
// would otherwise hold the start-up for ever, and a drive that keeps changing
// state is no drive to send firmware to.
inline constexpr int kUnitAttentionRounds = 10;

// How a program picks its target among the drives of a scan.
struct TargetPolicy {
  // The drives examined at all; every other drive gets no command.
  bool (*looksAt)(const DriveDescription& drive);
  // Pending unit attentions are read away by READ(10) rounds before the
  // check (at most kUnitAttentionRounds).
  bool settlesUnitAttentions;
  // A drive of the model that its check refused is asked its identity once
  // more when that alone tells a lasting refusal from a failed command.
  bool asksRefusedDrivesAgain;
  // Without a drive that needs the update, the best verdict is taken;
  // otherwise no drive is.
  bool takesBestVerdict;
};

inline constexpr TargetPolicy kStartupPolicy{IsSupportedVendor, true, true, false};
inline constexpr TargetPolicy kConsolePolicy{IsSupportedModel, false, false, true};

enum class Examination {
  Checked,     // its check gave the verdict
  PassedOver,  // not a drive the policy looks at: no command went to it
  Unasked,     // the scan could not ask it: no command went to it
  Unsettled,   // its unit attentions never stopped: not checked
};

// What the finder found of one drive.
struct DriveFinding {
  Examination examination = Examination::PassedOver;
  DriveVerdict verdict = DriveVerdict::NotSupported;
  int entry = kNoPackage;  // the package entry its tag matched
  CommandOutcome failed;   // the command its check ended with; errorText empty when none failed
  // Checked and refused with an answer the next start would get again:
  // another firmware line, a tag of no carried entry, a revision outside the
  // carried range. Told only under a policy that asks refused drives again.
  bool lastingRefusal = false;
};

// Told of every drive the finder examined, in the order of the list.
class FindingObserver {
 public:
  // position: the drive's place in the list. The finding stays valid only
  // during the call.
  virtual void DriveExamined(std::size_t position, const DriveFinding& finding) = 0;

 protected:
  ~FindingObserver() = default;
};

// Examines one drive under policy, selecting it first when the policy looks
// at it. asked: false for a drive the scan could not ask (its node did not
// open, its INQUIRY failed); its description then says nothing of it.
// buffer: kSearchBufferSize bytes, the work buffer of every command.
DriveFinding ExamineDrive(DriveBus& bus, const FirmwarePackage& package, std::uint8_t* buffer,
                          const DriveDescription& drive, bool asked, const TargetPolicy& policy);

// Examines the drives of a scan in their order up to the first that needs
// the update, tells observer of each, and returns the position of the drive
// the policy takes (-1 for none); it stays selected when it needs the update.
// unasked: the drives the scan could not ask, by position; empty when it
// asked every drive it lists.
int FindTarget(DriveBus& bus, const FirmwarePackage& package, std::uint8_t* buffer,
               const DriveList& drives, const std::vector<bool>& unasked,
               const TargetPolicy& policy, FindingObserver& observer);

struct TargetSearchResult {
  bool targetFound = false;       // the target is the selected device
  bool currentDriveSeen = false;  // a supported drive already carries this firmware or newer
  int targetIndex = -1;           // index of the target in the scan's list
  // A drive listed as the supported model ("VANTRIX " "OPTIC-RW QK-4410")
  // gave no answer to go by: its unit attentions never stopped, or a command
  // of its check failed. It may answer at the next start. A drive that
  // answered with another firmware line, a tag of no carried entry or a
  // revision outside the carried range gave a definite answer and does not
  // count.
  bool modelDriveUnusable = false;
};

// The Windows start-up's search: a scan, then FindTarget under
// kStartupPolicy. buffer: kSearchBufferSize bytes.
TargetSearchResult SearchTarget(DriveBus& bus, const FirmwarePackage& package,
                                std::uint8_t* buffer);

}  // namespace fwu

// Which drives the two programs take for an update, and the Windows
// program's search for its target. Both programs take only a drive whose
// scan description names the supported vendor and model (IsSupportedModel).
//
// The Windows start-up (SearchTarget) settles every listed drive of the
// supported vendor (pending unit attentions read away by READ(10) rounds),
// classifies it with CheckDrive and takes the first one that needs the
// carried firmware; it stays selected in the DriveBus.
//
// The console program checks the drive named, or every drive of the model,
// and takes the best verdict. It runs no READ(10) rounds: the kernel's own
// commands at attach (TEST UNIT READY, GET EVENT STATUS NOTIFICATION) have
// read the power-on attention away, each command of ours is sent again on a
// unit attention (drive/UnitAttentionRetry.h), and a READ(10) of a disc is a
// command the update does not need.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drive/DriveBus.h"
#include "drive/DriveModel.h"
#include "update/FirmwarePackage.h"

namespace fwu {

// An optical drive whose INQUIRY vendor field is kVendorName in full, and
// whose product field is kModelName in full.
bool IsSupportedVendor(const DriveDescription& drive);
bool IsSupportedModel(const DriveDescription& drive);

// The work buffer that serves every command of the search.
inline constexpr std::size_t kSearchBufferSize = 3000;

// READ(10) rounds spent at most on reading away unit attentions of one
// drive. A drive that still reports one after the last round is skipped: it
// would otherwise hold the start-up for ever, and a drive that keeps changing
// state is no drive to send firmware to.
inline constexpr int kUnitAttentionRounds = 10;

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

// buffer: kSearchBufferSize bytes, the work buffer of every command of the
// search.
TargetSearchResult SearchTarget(DriveBus& bus, const FirmwarePackage& package,
                                std::uint8_t* buffer);

}  // namespace fwu

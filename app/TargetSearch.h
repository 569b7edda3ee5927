// The start-up's search for the drive to update: every listed drive of the
// supported vendor is settled (pending unit attentions read away) and
// classified with CheckDrive; the first one that needs the carried firmware
// stays selected in the DriveBus.
#pragma once

#include <cstddef>
#include <cstdint>

#include "drive/DriveBus.h"
#include "drive/DriveModel.h"
#include "update/FirmwarePackage.h"

namespace fwu {

// The work buffer that serves every command of the search.
inline constexpr std::size_t kSearchBufferSize = 3000;

// READ(10) rounds spent at most on reading away unit attentions of one
// drive. A drive that still reports one after the last round is skipped: it
// would otherwise hold the start-up for ever, and a drive that keeps changing
// state is no drive to send firmware to.
inline constexpr int kUnitAttentionRounds = 10;

// The INQUIRY vendor identification (kVendorName) starts at character index
// 5 of a device list text.
inline constexpr std::size_t kVendorOffset = 5;

struct TargetSearchResult {
  bool targetFound = false;       // the target is the selected device
  bool currentDriveSeen = false;  // a supported drive already carries this firmware or newer
  int targetIndex = -1;           // device list index of the target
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

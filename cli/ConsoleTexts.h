// Every text the console program writes, in English and Japanese (UTF-8).
// "%s" marks where Fill puts its arguments, in order. The drive layer's error
// texts, the verdicts of the version check and the update's status texts
// are the Windows program's, from the same tables; the rest is the
// console's own wording.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace fwu::cli {

using fwu::Text;

// The format with each "%s" replaced by the next argument; a "%s" without an
// argument left stays as it is.
std::string Fill(const char* format, std::initializer_list<std::string> arguments);
std::string Fill(const char* format, const std::vector<std::string>& arguments);

inline constexpr char kProgramName[] = "qk4410upd";
// What logind shows for the inhibitor, to administrators: English.
inline constexpr char kInhibitorWhy[] = "The drive's firmware is being written";
// What the inhibitor holds off: besides sleep and shutdown, the keys and the
// lid, whose handling logind would otherwise turn into a suspend or a
// power-off that no sleep lock stops.
inline constexpr char kInhibitWhat[] =
    "sleep:shutdown:idle:handle-power-key:handle-suspend-key:handle-hibernate-key:"
    "handle-lid-switch";

extern const Text kUsage;
extern const Text kVersionLine;
extern const Text kUsageError;

// Verdicts (the version check's status texts) and the console's lines.
extern const Text kVerdictNotSupported;
extern const Text kVerdictFirmwareNotSupported;
extern const Text kVerdictCurrent;
extern const Text kVerdictUpdateAvailable;
extern const Text kVerdictNoAccess;
extern const Text kVerdictNoAnswer;
extern const Text kListHeader;

extern const Text kNoOpticalDrive;
extern const Text kNoDriveOfModel;
extern const Text kNoSuchDevice;
extern const Text kNotOpticalDrive;
extern const Text kOtherModel;
extern const Text kDriveChanged;
extern const Text kCannotOpen;
extern const Text kGroupHint;
extern const Text kRootHint;
extern const Text kNoGenericNode;
extern const Text kCommandRefused;
extern const Text kDriveNoAnswer;

extern const Text kCheckUpdate;
extern const Text kCheckCurrent;
extern const Text kCheckFirmwareNotSupported;
extern const Text kCheckNotSupported;
extern const Text kTermsAccepted;

extern const Text kPackageDamaged;
extern const Text kLogFailed;
extern const Text kPowerBattery;
extern const Text kPowerMains;
extern const Text kPowerNoBattery;
extern const Text kPowerNoSupplies;
extern const Text kLockHeld;
extern const Text kLockBusy;
extern const Text kLockFailed;
extern const Text kTransferLimit;
extern const Text kDiscPresent;
extern const Text kBlockNodeBusy;
extern const Text kGenericNodeBusy;
extern const Text kTerms;
extern const Text kWarning;
extern const Text kPrompt;
extern const Text kNoTerminal;
extern const Text kDeclined;
extern const Text kNoInhibitor;
extern const Text kUpdating;
extern const Text kSignalHeld;
extern const Text kStoppedBySignal;
extern const Text kProgressLine;
extern const Text kProgressLeft;
extern const Text kUpdateComplete;
extern const Text kUpdateFailed;

}  // namespace fwu::cli

// The console program's exit codes, one per outcome a script tells apart.
#pragma once

namespace fwu::cli {

inline constexpr int kExitDone = 0;  // updated; --check: an update would run; --list: drives listed
inline constexpr int kExitFailed = 1;    // the update or a drive command failed
inline constexpr int kExitUsage = 2;     // the command line is wrong
inline constexpr int kExitCurrent = 3;   // the drive's firmware is current
inline constexpr int kExitNotFound = 4;  // no such device, no optical drive, no drive of the model
inline constexpr int kExitNotSupported =
    5;  // not an optical drive, another model, firmware not supported
inline constexpr int kExitRefused = 6;   // a safety rule refused, or the terms were not accepted
inline constexpr int kExitNoAccess = 7;  // the device cannot be opened or refuses the commands
// Before the download a caught signal ends the run with 128 + its number.
inline constexpr int kExitSignalBase = 128;

}  // namespace fwu::cli

// The rules that may refuse an update, each its own function with its own
// refusal, in the order the update asks them: mains power, one copy at a
// time, a transfer limit that carries a download page, the drive held
// exclusively and by nobody else, its polling ours to stop, no disc in it,
// the terms accepted. Every one is asked before the first command that
// changes the drive; --check asks the same ones but the terms, which only
// the update itself asks for.
#pragma once

#include <string>

#include "cli/ConsoleOutput.h"
#include "cli/DriveLocks.h"
#include "cli/DriveQuiet.h"
#include "cli/Options.h"
#include "cli/rules/Refusal.h"
#include "drive/DriveBus.h"
#include "drive/linux/LinuxDriveAccess.h"
#include "platform/ConsoleSystemApi.h"
#include "platform/FileTreeApi.h"

namespace fwu::cli {

// With verbose, the rule that decided is told on standard error.
Refusal RefuseOnBattery(FileTreeApi& files, const std::string& sysRoot, bool verbose,
                        ConsoleOutput& output);

// The locks of one copy at a time on every drive's sg node, taken without
// waiting, by the update and the queries alike; a node this user cannot open
// is passed over. Refused while another copy holds one, or another program
// holds a node exclusively.
Refusal TakeLock(FileTreeApi& files, const NodeRoots& roots, DriveLocks* locks);

// One download page must fit in one request on the drive's queue.
Refusal RefuseSmallTransfers(const SgIoDevice& device);

// Selects the drive of the inventory and claims it; the caller releases it.
Refusal ClaimDrive(LinuxDriveAccess& drives, FileTreeApi& files, std::size_t index);

// The instructions ask for an empty drive; a drive that says neither
// "ready" nor "no medium" has not answered.
Refusal RefuseDisc(DriveBus& bus, const std::string& path);

// Nobody else may hold the drive's nodes open, and its media polling must be
// ours to switch off; with verbose, what could not be looked at is told.
Refusal RefuseUnquietDrive(DriveQuiet& quiet, bool verbose, ConsoleOutput& output);

// The rules above asked of the drive an update found, in order, from the
// transfer limit to the empty drive: the drive is left claimed (the caller
// releases it) when none refuses.
Refusal AskDriveRules(LinuxDriveAccess& drives, FileTreeApi& files, DriveBus& bus,
                      std::size_t index, DriveQuiet& quiet, bool verbose, ConsoleOutput& output);

// Shows the terms and the warning and asks, unless yes; refuses without a
// terminal to ask on, and when the answer is not yes.
Refusal AskTerms(ConsoleSystemApi& system, ConsoleOutput& output, bool yes);

}  // namespace fwu::cli

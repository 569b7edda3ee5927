// The rules an update asks of the drive it found, in the order they run, so
// that the update and --check ask the very same ones.
#include "cli/rules/UpdateRules.h"

namespace fwu::cli {

Refusal AskDriveRules(LinuxDriveAccess& drives, FileTreeApi& files, DriveBus& bus,
                      std::size_t index, DriveQuiet& quiet, bool verbose, ConsoleOutput& output) {
  const SgIoDevice& device = drives.Inventory()[index];
  if (Refusal refused = RefuseSmallTransfers(device); refused.Refused()) return refused;
  if (Refusal refused = ClaimDrive(drives, files, index); refused.Refused()) return refused;
  if (Refusal refused = RefuseUnquietDrive(quiet, verbose, output); refused.Refused()) {
    return refused;
  }
  return RefuseDisc(bus, device.node.blockPath);
}

}  // namespace fwu::cli

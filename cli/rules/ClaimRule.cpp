// The rule of a drive held by this program alone: its sr node (so that no
// disc is mounted) and its sg node, both opened exclusively.
#include <cerrno>
#include <cstring>

#include "cli/ExitCodes.h"
#include "cli/rules/UpdateRules.h"

namespace fwu::cli {

Refusal ClaimDrive(LinuxDriveAccess& drives, FileTreeApi& files, std::size_t index) {
  // The index comes from the inventory itself.
  (void)drives.SelectInventory(index);
  const SgIoDevice& device = drives.Inventory()[index];
  const std::string& path = device.node.blockPath;
  const ClaimResult claim = drives.Claim();
  switch (claim.outcome) {
    case ClaimOutcome::BlockNodeFailed:
      if (claim.error == EBUSY) {
        return Refuse(kExitRefused, kBlockNodeBusy, {path, std::strerror(EBUSY)});
      }
      return Refuse(kExitNoAccess, kCannotOpen, {path, path, std::strerror(claim.error)});
    case ClaimOutcome::GenericNodeFailed:
      if (claim.error == EBUSY) {
        return Refuse(kExitRefused, kGenericNodeBusy,
                      {device.node.genericPath, std::strerror(EBUSY)});
      }
      return NoAccess(files, device, claim.error);
    case ClaimOutcome::Claimed:
      break;
  }
  return Refusal();
}

}  // namespace fwu::cli

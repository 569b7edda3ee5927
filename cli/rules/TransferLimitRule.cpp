// The transfer-limit rule: a drive behind an adapter whose requests cannot
// carry one download page cannot be updated there.
#include "cli/ExitCodes.h"
#include "cli/rules/UpdateRules.h"
#include "update/DownloadWorker.h"

namespace fwu::cli {

Refusal RefuseSmallTransfers(const SgIoDevice& device) {
  if (device.node.transferLimit >= kDownloadPageBytes) return Refusal();
  return Refuse(
      kExitFailed, kTransferLimit,
      {device.node.blockPath, std::to_string(device.node.transferLimit),
       device.node.limitFromSysfs ? "sysfs queue/max_hw_sectors_kb, max_segments" : "assumed",
       std::to_string(kDownloadPageBytes)});
}

}  // namespace fwu::cli

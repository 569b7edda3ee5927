// The rule of one copy at a time and of no query during an update: the
// locks on the sg node of every optical drive (cli/DriveLocks.h), taken
// without waiting before any command.
#include <cerrno>
#include <cstring>

#include "cli/ExitCodes.h"
#include "cli/rules/UpdateRules.h"

namespace fwu::cli {

Refusal TakeLock(FileTreeApi& files, const NodeRoots& roots, DriveLocks* locks) {
  std::string node;
  int error = 0;
  switch (locks->TakeAll(FindOpticalNodes(files, roots), &node, &error)) {
    case DriveLocks::Outcome::Taken:
      return Refusal();
    case DriveLocks::Outcome::Held:
      return Refuse(kExitRefused, kLockHeld, {node});
    case DriveLocks::Outcome::Busy:
      return Refuse(kExitRefused, kLockBusy, {node, std::strerror(error)});
    case DriveLocks::Outcome::Failed:
      break;
  }
  const std::string reason = error == EINVAL ? "it is not a device node" : std::strerror(error);
  return Refuse(kExitRefused, kLockFailed, {node, reason});
}

}  // namespace fwu::cli

// Takes and gives back the locks on the drives' sg nodes.
#include "cli/DriveLocks.h"

#include <cerrno>

namespace fwu::cli {
namespace {

// The node cannot be opened by this user, or is gone: nothing of this run
// can reach the drive through it.
bool PassesOver(int error) {
  return error == EACCES || error == EPERM || error == ENOENT || error == ENXIO ||
         error == ENODEV;
}

}  // namespace

DriveLocks::Outcome DriveLocks::TakeAll(const std::vector<OpticalNode>& nodes, std::string* node,
                                        int* error) {
  for (const OpticalNode& optical : nodes) {
    if (optical.genericPath.empty()) continue;
    int lockError = 0;
    const LockHandle lock = system_.TryLock(optical.genericPath, &lockError);
    if (lock != LockHandle::None) {
      held_.emplace_back(optical.genericPath, lock);
      continue;
    }
    if (PassesOver(lockError)) continue;
    ReleaseAll();
    *node = optical.genericPath;
    *error = lockError;
    if (lockError == EWOULDBLOCK) return Outcome::Held;
    return lockError == EBUSY ? Outcome::Busy : Outcome::Failed;
  }
  return Outcome::Taken;
}

void DriveLocks::Release(const std::string& genericPath) {
  for (auto it = held_.begin(); it != held_.end(); ++it) {
    if (it->first != genericPath) continue;
    system_.Unlock(it->second);
    held_.erase(it);
    return;
  }
}

void DriveLocks::ReleaseAll() {
  for (const auto& [path, lock] : held_) system_.Unlock(lock);
  held_.clear();
}

}  // namespace fwu::cli

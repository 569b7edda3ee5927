// The rule of one copy at a time: a lock file taken without waiting, in
// /run/lock or else the user's runtime folder.
#include <cerrno>
#include <cstring>

#include "cli/ExitCodes.h"
#include "cli/rules/UpdateRules.h"

namespace fwu::cli {

Refusal TakeLock(ConsoleSystemApi& system, const std::string& lockFolder, Mode mode,
                 LockHandle* lock) {
  const std::string lockPath = lockFolder + "/" + kLockName;
  int lockError = 0;
  LockHandle taken = system.TryLock(lockPath, &lockError);
  if (taken == LockHandle::None && lockError != EWOULDBLOCK) {
    // Without /run/lock the runtime folder of the user serves.
    const char* runtime = system.Environment("XDG_RUNTIME_DIR");
    int runtimeError = 0;
    if (runtime != nullptr && runtime[0] != '\0') {
      taken = system.TryLock(std::string(runtime) + "/" + kLockName, &runtimeError);
      if (taken == LockHandle::None && runtimeError == EWOULDBLOCK) lockError = runtimeError;
    }
  }
  *lock = taken;
  if (taken != LockHandle::None) return Refusal();
  if (lockError == EWOULDBLOCK) return Refuse(kExitRefused, kLockHeld, {lockPath});
  if (mode == Mode::List) return Refusal();
  return Refuse(kExitRefused, kLockFailed, {lockPath, std::strerror(lockError)});
}

}  // namespace fwu::cli

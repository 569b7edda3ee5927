// The console program's lock file as every user shares it: made readable by
// all whatever the umask, and taken through a read-only descriptor, so that
// another user who cannot write a file root left in /run/lock still locks
// it (the guest scenarios prove the other user; the host runs as one).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/linux/LinuxConsoleSystem.h"
#include "sim/SysfsFixture.h"

namespace fwu {
namespace {

TEST(LockFile, ANewOneIsReadableByAllWhateverTheUmask) {
  sim::SysfsFixture folder;
  LinuxConsoleSystem system;
  const std::string path = folder.Folder() + "/qk4410upd.lock";
  const mode_t before = ::umask(077);
  int error = 0;
  const LockHandle lock = system.TryLock(path, &error);
  ::umask(before);
  ASSERT_NE(lock, LockHandle::None) << error;
  struct stat status = {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0644u);
  system.Unlock(lock);
}

TEST(LockFile, AnExistingReadOnlyOneStillLocksAndExcludes) {
  sim::SysfsFixture folder;
  LinuxConsoleSystem system;
  const std::string path = folder.Folder() + "/qk4410upd.lock";
  const int made = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0444);
  ASSERT_GE(made, 0);
  ASSERT_EQ(::close(made), 0);
  int error = 0;
  const LockHandle first = system.TryLock(path, &error);
  ASSERT_NE(first, LockHandle::None) << error;
  EXPECT_EQ(system.TryLock(path, &error), LockHandle::None);
  EXPECT_EQ(error, EWOULDBLOCK);
  system.Unlock(first);
  struct stat status = {};
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0444u) << "an existing file is left as it is";
}

}  // namespace
}  // namespace fwu

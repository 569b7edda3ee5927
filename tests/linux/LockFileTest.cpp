// The lock of one copy at a time as any local user could try to spoil it: a
// regular file, a FIFO, a folder or a link to one put where a lock is taken
// is refused at once (a FIFO without a writer would otherwise hang the
// open), nothing is created, and a link to a device node, as udev makes
// them, is followed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/linux/LinuxConsoleSystem.h"
#include "sim/SysfsFixture.h"

namespace fwu {
namespace {

TEST(LockFile, OnlyADeviceNodeIsLockedAndNothingWaits) {
  sim::SysfsFixture folder;
  const std::string regular = folder.Folder() + "/regular";
  ASSERT_EQ(::close(::open(regular.c_str(), O_WRONLY | O_CREAT, 0644)), 0);
  const std::string fifo = folder.Folder() + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  const std::string fifoLink = folder.Folder() + "/fifo-link";
  ASSERT_EQ(::symlink(fifo.c_str(), fifoLink.c_str()), 0);
  const std::string missing = folder.Folder() + "/missing";
  struct Case {
    std::string path;
    int error;
  };
  const Case cases[] = {
      {regular, EINVAL}, {fifo, EINVAL}, {fifoLink, EINVAL},
      {folder.Folder(), EINVAL}, {missing, ENOENT},
  };
  LinuxConsoleSystem system;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    int error = 0;
    EXPECT_EQ(system.TryLock(c.path, &error), LockHandle::None);
    EXPECT_EQ(error, c.error);
  }
  struct stat status = {};
  EXPECT_NE(::lstat(missing.c_str(), &status), 0) << "no file is made where none was";
}

TEST(LockFile, ALinkToADeviceNodeLocksTheNode) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string node = ::ptsname(master);
  sim::SysfsFixture folder;
  const std::string link = folder.Folder() + "/cdrom-sg";
  ASSERT_EQ(::symlink(node.c_str(), link.c_str()), 0);
  LinuxConsoleSystem system;
  int error = 0;
  const LockHandle byLink = system.TryLock(link, &error);
  ASSERT_NE(byLink, LockHandle::None) << error;
  EXPECT_EQ(system.TryLock(node, &error), LockHandle::None) << "one lock, the node's";
  EXPECT_EQ(error, EWOULDBLOCK);
  system.Unlock(byLink);
  EXPECT_EQ(::close(master), 0);
}

}  // namespace
}  // namespace fwu

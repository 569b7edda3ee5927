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
#include <string>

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

// A pseudo-terminal of this test's own: a device node no other process
// locks, so that parallel runs of the suite cannot meet.
class PrivateNode {
 public:
  PrivateNode() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ >= 0 && ::grantpt(master_) == 0 && ::unlockpt(master_) == 0) {
      path_ = ::ptsname(master_);
    }
  }
  ~PrivateNode() {
    if (master_ >= 0) (void)::close(master_);
  }
  PrivateNode(const PrivateNode&) = delete;
  PrivateNode& operator=(const PrivateNode&) = delete;
  // Empty when the system gave no pseudo-terminal.
  const std::string& Path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

TEST(LockFile, TheLockOnADeviceNodeAdmitsOneHolder) {
  PrivateNode node;
  ASSERT_FALSE(node.Path().empty());
  LinuxConsoleSystem system;
  int error = 0;
  const LockHandle first = system.TryLock(node.Path(), &error);
  ASSERT_NE(first, LockHandle::None) << error;
  EXPECT_EQ(system.TryLock(node.Path(), &error), LockHandle::None);
  EXPECT_EQ(error, EWOULDBLOCK);
  system.Unlock(first);
  const LockHandle again = system.TryLock(node.Path(), &error);
  EXPECT_NE(again, LockHandle::None) << "given back when the holder lets go";
  system.Unlock(again);
}

TEST(LockFile, ALinkToADeviceNodeLocksTheNode) {
  PrivateNode node;
  ASSERT_FALSE(node.Path().empty());
  sim::SysfsFixture folder;
  const std::string link = folder.Folder() + "/cdrom-sg";
  ASSERT_EQ(::symlink(node.Path().c_str(), link.c_str()), 0);
  LinuxConsoleSystem system;
  int error = 0;
  const LockHandle byLink = system.TryLock(link, &error);
  ASSERT_NE(byLink, LockHandle::None) << error;
  EXPECT_EQ(system.TryLock(node.Path(), &error), LockHandle::None) << "one lock, the node's";
  EXPECT_EQ(error, EWOULDBLOCK);
  system.Unlock(byLink);
}

}  // namespace
}  // namespace fwu

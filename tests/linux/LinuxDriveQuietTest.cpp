// The drive-quiet forwarder on this machine's own kernel: a child process
// holding a file open (under another name, through a link) is found in
// /proc as fuser finds it, this process is not; and a sysfs-like attribute
// is read, written whole and told writable as access(2) says.
#include "platform/linux/LinuxDriveQuiet.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "sim/SysfsFixture.h"

namespace fwu {
namespace {

// A child that opens the path, says so through a pipe and waits to be ended.
class HoldingChild {
 public:
  explicit HoldingChild(const std::string& path) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      (void)::close(ready[0]);
      const int fd = ::open(path.c_str(), O_RDONLY);
      const char state = fd >= 0 ? 'y' : 'n';
      (void)!::write(ready[1], &state, 1);
      for (;;) ::pause();
    }
    (void)::close(ready[1]);
    char state = 0;
    opened_ = pid_ > 0 && ::read(ready[0], &state, 1) == 1 && state == 'y';
    (void)::close(ready[0]);
  }
  ~HoldingChild() {
    if (pid_ <= 0) return;
    (void)::kill(pid_, SIGKILL);
    (void)::waitpid(pid_, nullptr, 0);
  }
  HoldingChild(const HoldingChild&) = delete;
  HoldingChild& operator=(const HoldingChild&) = delete;

  bool Opened() const { return opened_; }
  int Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  bool opened_ = false;
};

TEST(LinuxDriveQuiet, HoldersAreFoundByTheFileWhateverItsName) {
  sim::SysfsFixture tree;
  tree.AddDevNode("sr0");
  tree.AddDevNode("sg0");
  const std::string node = tree.Roots().dev + "/sr0";
  const std::string link = tree.Roots().dev + "/cdrom";
  ASSERT_EQ(::symlink(node.c_str(), link.c_str()), 0);
  LinuxDriveQuiet quiet;
  const std::vector<std::string> nodes = {node, tree.Roots().dev + "/sg0"};

  // This process's own descriptor on the node is no other holder.
  const int own = ::open(node.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(own, 0);
  EXPECT_TRUE(quiet.HoldersOf(nodes).holders.empty());
  {
    HoldingChild child(link);
    ASSERT_TRUE(child.Opened());
    const NodeHolders found = quiet.HoldersOf(nodes);
    ASSERT_EQ(found.holders.size(), 1u);
    EXPECT_EQ(found.holders[0].pid, child.Pid());
    EXPECT_EQ(found.holders[0].node, node);
    EXPECT_FALSE(found.holders[0].command.empty());
  }
  EXPECT_TRUE(quiet.HoldersOf(nodes).holders.empty()) << "the child has ended";
  (void)::close(own);
  EXPECT_TRUE(quiet.HoldersOf({tree.Roots().dev + "/missing"}).holders.empty());
}

TEST(LinuxDriveQuiet, AttributesAreReadAndWrittenWhole) {
  sim::SysfsFixture tree;
  tree.WriteFile("sys/block/sr0/events_poll_msecs", "-1\n");
  const std::string path = tree.Roots().sys + "/block/sr0/events_poll_msecs";
  LinuxDriveQuiet quiet;
  std::string text;
  ASSERT_TRUE(quiet.ReadAttribute(path, &text));
  EXPECT_EQ(text, "-1\n");
  EXPECT_TRUE(quiet.MayWrite(path));
  EXPECT_EQ(quiet.WriteAttribute(path, "2000\n"), 0);
  ASSERT_TRUE(quiet.ReadAttribute(path, &text));
  EXPECT_EQ(text, "2000\n");
  EXPECT_EQ(quiet.WriteAttribute(path, "0\n"), 0);
  ASSERT_TRUE(quiet.ReadAttribute(path, &text));
  EXPECT_EQ(text, "0\n") << "nothing of the longer value left";
  const std::string missing = tree.Roots().sys + "/block/sr9/events_poll_msecs";
  EXPECT_FALSE(quiet.ReadAttribute(missing, &text));
  EXPECT_FALSE(quiet.MayWrite(missing));
  EXPECT_EQ(quiet.WriteAttribute(missing, "0\n"), ENOENT);
}

}  // namespace
}  // namespace fwu

// The Linux forwarders on this machine's own kernel: the caught and the held
// signals, every blockable one (raised in-process, so delivery is immediate
// and certain), the
// lock file's flock, and the file tree's reads.
#include "platform/linux/LinuxConsoleSystem.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/linux/LinuxFileTreeApi.h"
#include "sim/SysfsFixture.h"

namespace fwu {
namespace {

TEST(LinuxConsoleSystem, CaughtSignalsAreRecordedAndHeldOnesWaitAsPending) {
  LinuxConsoleSystem system;
  EXPECT_EQ(system.TakeSignal(), 0);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(system.TakeSignal(), signal) << "caught, and the process lives on";
    EXPECT_EQ(system.TakeSignal(), 0) << "taken once";

    system.HoldSignals(true);
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(system.TakeSignal(), signal) << "blocked, then taken from the pending set";
    EXPECT_EQ(system.TakeSignal(), 0);
    system.HoldSignals(false);
  }
}

// A signal that would end or stop the program by itself waits while held,
// and is gone once the hold ends: the process lives through all of them.
TEST(LinuxConsoleSystem, EverySignalThatWouldEndTheProgramWaitsWhileHeld) {
  LinuxConsoleSystem system;
  system.HoldSignals(true);
  for (int signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP, SIGTTIN, SIGABRT, SIGRTMIN}) {
    SCOPED_TRACE(signal);
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(system.TakeSignal(), signal);
    EXPECT_EQ(system.TakeSignal(), 0);
  }
  for (int signal : {SIGWINCH, SIGCHLD, SIGURG, SIGPIPE}) {
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(system.TakeSignal(), 0) << signal << " does nothing here: not told";
  }
  ASSERT_EQ(::raise(SIGUSR1), 0);
  ASSERT_EQ(::raise(SIGQUIT), 0);
  system.HoldSignals(false);
  EXPECT_EQ(system.TakeSignal(), 0) << "forgotten at the release, and the process lives";
}

TEST(LinuxConsoleSystem, TheReleaseGivesBackTheMaskTheProgramWasStartedWith) {
  sigset_t started;
  sigemptyset(&started);
  sigaddset(&started, SIGUSR2);
  sigset_t before;
  ASSERT_EQ(::sigprocmask(SIG_SETMASK, &started, &before), 0);
  {
    LinuxConsoleSystem system;
    system.HoldSignals(true);
    system.HoldSignals(false);
  }
  sigset_t after;
  ASSERT_EQ(::sigprocmask(SIG_SETMASK, &before, &after), 0);
  EXPECT_EQ(sigismember(&after, SIGUSR2), 1) << "still blocked, as the parent left it";
  EXPECT_EQ(sigismember(&after, SIGQUIT), 0);
}

TEST(LinuxConsoleSystem, ASleepOutlastsACaughtSignal) {
  LinuxConsoleSystem system;
  const std::uint64_t start = system.MonotonicMilliseconds();
  ASSERT_EQ(::raise(SIGTERM), 0);
  system.Sleep(30);
  EXPECT_GE(system.MonotonicMilliseconds() - start, 30u);
  EXPECT_EQ(system.TakeSignal(), SIGTERM);
}

TEST(LinuxConsoleSystem, TheLockFileAdmitsOneHolder) {
  sim::SysfsFixture folder;
  LinuxConsoleSystem system;
  const std::string path = folder.Folder() + "/qk4410upd.lock";
  int error = 0;
  const LockHandle first = system.TryLock(path, &error);
  ASSERT_NE(first, LockHandle::None) << error;
  EXPECT_EQ(system.TryLock(path, &error), LockHandle::None);
  EXPECT_EQ(error, EWOULDBLOCK);
  system.Unlock(first);
  const LockHandle again = system.TryLock(path, &error);
  EXPECT_NE(again, LockHandle::None) << "given back when the holder lets go";
  system.Unlock(again);
  EXPECT_EQ(system.TryLock(folder.Folder() + "/missing/x.lock", &error), LockHandle::None);
  EXPECT_EQ(error, ENOENT);
}

TEST(LinuxFileTreeApi, ReadsListsAndResolvesLikeTheSystem) {
  sim::SysfsFixture tree;
  tree.AddOptical(sim::OpticalEntry());
  LinuxFileTreeApi files;
  std::string text;
  EXPECT_TRUE(files.ReadText(tree.Roots().sys + "/class/block/sr0/device/model", &text));
  EXPECT_EQ(text, "OPTIC-RW QK-4410\n");
  EXPECT_FALSE(files.ReadText(tree.Roots().sys + "/nothing", &text));
  EXPECT_EQ(files.ListNames(tree.Roots().sys + "/class/block"), std::vector<std::string>{"sr0"});
  EXPECT_TRUE(files.ListNames(tree.Roots().sys + "/nothing").empty());
  EXPECT_TRUE(files.Exists(tree.Roots().dev + "/sr0"));
  EXPECT_FALSE(files.Exists(tree.Roots().dev + "/sr9"));
  const std::string link = tree.Roots().sys + "/class/block/sr0/device";
  EXPECT_NE(files.Resolve(link), link) << "the device link leads into the devices tree";
  EXPECT_EQ(files.Resolve(tree.Roots().dev + "/sr9"), tree.Roots().dev + "/sr9");
  EXPECT_FALSE(files.GroupOf(tree.Roots().dev + "/sr0").empty());
}

}  // namespace
}  // namespace fwu

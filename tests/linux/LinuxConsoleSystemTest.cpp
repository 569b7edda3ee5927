// The Linux forwarders on this machine's own kernel: the caught and the held
// signals, every blockable one (raised in-process, so delivery is immediate
// and certain), the log file, and the file tree's reads (the lock:
// LockFileTest).
#include "platform/linux/LinuxConsoleSystem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/linux/LinuxFileTreeApi.h"
#include "sim/SysfsFixture.h"

namespace fwu {
namespace {

// Raising in the same thread lets each check follow at once: raise returns only after the handler
// of an unblocked signal has run. By default each of these three would end the process, so
// reaching the next line already shows the signal was caught.
TEST(LinuxConsoleSystem, CaughtSignalsAreRecordedAndHeldOnesWaitAsPending) {
  LinuxConsoleSystem system;
  EXPECT_EQ(system.TakeSignal(), 0);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(system.TakeSignal(), signal) << "caught, and the process lives on";
    EXPECT_EQ(system.TakeSignal(), 0) << "taken once";

    // Held, the signal is blocked, so raise only leaves it pending and no handler runs. TakeSignal
    // has to remove it from the pending set itself, which the second call, returning 0, confirms.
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
  // The hold comes before the first raise, because the default action of each signal in the list
  // below ends or stops the process.
  system.HoldSignals(true);
  for (int signal : {SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP, SIGTTIN, SIGABRT, SIGRTMIN}) {
    SCOPED_TRACE(signal);
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(system.TakeSignal(), signal);
    EXPECT_EQ(system.TakeSignal(), 0);
  }
  // The first three do nothing by default. SIGPIPE would end the process, yet it too must go
  // unreported during a hold.
  for (int signal : {SIGWINCH, SIGCHLD, SIGURG, SIGPIPE}) {
    ASSERT_EQ(::raise(signal), 0);
    EXPECT_EQ(system.TakeSignal(), 0) << signal << " does nothing here: not told";
  }
  // These two are deliberately not taken. If they were still pending when the mask is lifted,
  // either would end the process.
  ASSERT_EQ(::raise(SIGUSR1), 0);
  ASSERT_EQ(::raise(SIGQUIT), 0);
  system.HoldSignals(false);
  EXPECT_EQ(system.TakeSignal(), 0) << "forgotten at the release, and the process lives";
}

TEST(LinuxConsoleSystem, TheReleaseGivesBackTheMaskTheProgramWasStartedWith) {
  // This mask, with SIGUSR2 alone blocked, plays the one inherited from a parent. It is set before
  // the object exists, so the object meets it as the starting state.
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
  // One call reads the mask left behind and puts the test program's own back. Doing this before
  // the checks keeps SIGUSR2 from staying blocked for later tests when a check fails.
  ASSERT_EQ(::sigprocmask(SIG_SETMASK, &before, &after), 0);
  EXPECT_EQ(sigismember(&after, SIGUSR2), 1) << "still blocked, as the parent left it";
  EXPECT_EQ(sigismember(&after, SIGQUIT), 0);
}

TEST(LinuxConsoleSystem, ASleepOutlastsACaughtSignal) {
  LinuxConsoleSystem system;
  const std::uint64_t start = system.MonotonicMilliseconds();
  // The signal is already recorded when Sleep begins. It must neither shorten the sleep nor be
  // used up by it, so TakeSignal still returns it afterwards.
  ASSERT_EQ(::raise(SIGTERM), 0);
  system.Sleep(30);
  EXPECT_GE(system.MonotonicMilliseconds() - start, 30u);
  EXPECT_EQ(system.TakeSignal(), SIGTERM);
}

// Each of these in a shared folder could make a run as root write where it
// must not, or wait for ever.
TEST(LinuxConsoleSystem, TheLogIsOnlyEverARegularFileOpenedWithoutWaiting) {
  sim::SysfsFixture folder;
  const std::string target = folder.Folder() + "/target";
  ASSERT_EQ(::close(::open(target.c_str(), O_WRONLY | O_CREAT, 0600)), 0);
  const std::string link = folder.Folder() + "/link.log";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  // The link's target does not exist. An open that followed the link and was allowed to create
  // would make that file, which the lstat after the loop rules out.
  const std::string dangling = folder.Folder() + "/dangling.log";
  ASSERT_EQ(::symlink((folder.Folder() + "/made-through-the-link").c_str(), dangling.c_str()), 0);
  const std::string fifo = folder.Folder() + "/fifo.log";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // A FIFO with a reader opens at once; writing to it could still wait.
  const std::string readFifo = folder.Folder() + "/read-fifo.log";
  ASSERT_EQ(::mkfifo(readFifo.c_str(), 0600), 0);
  // O_NONBLOCK keeps this open from waiting for a writer. The descriptor stays open through all
  // cases, since without a reader this FIFO would give ENXIO like the other one.
  const int reader = ::open(readFifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  struct Case {
    std::string path;
    int error;
  };
  // ELOOP is what an open with O_NOFOLLOW gives for a link, and ENXIO what a non-blocking write
  // open gives for a FIFO without a reader. A FIFO with a reader and /dev/null can both be opened,
  // so their EINVAL stands for a refusal by file type.
  const Case cases[] = {
      {link, ELOOP},
      {dangling, ELOOP},
      {fifo, ENXIO},
      {readFifo, EINVAL},
      {"/dev/null", EINVAL},
      {folder.Folder(), EISDIR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // A new object for each case means no log from an earlier one could receive the write below.
    LinuxConsoleSystem system;
    int error = 0;
    EXPECT_FALSE(system.OpenLog(c.path, &error));
    EXPECT_EQ(error, c.error);
    system.Write(ConsoleStream::Log, "must go nowhere\n");
  }
  ASSERT_EQ(::close(reader), 0);
  struct stat status = {};
  ASSERT_EQ(::stat(target.c_str(), &status), 0);
  EXPECT_EQ(status.st_size, 0) << "nothing written through the link";
  EXPECT_NE(::lstat((folder.Folder() + "/made-through-the-link").c_str(), &status), 0);

  LinuxConsoleSystem system;
  int error = 0;
  const std::string log = folder.Folder() + "/run.log";
  ASSERT_TRUE(system.OpenLog(log, &error)) << error;
  system.Write(ConsoleStream::Log, "first\n");
  // Opening the same path again must keep the first line. The text is read back while the object
  // still exists, so both writes must reach the file without waiting for it to be destroyed.
  ASSERT_TRUE(system.OpenLog(log, &error)) << error;
  system.Write(ConsoleStream::Log, "second\n");
  std::string text;
  LinuxFileTreeApi files;
  ASSERT_TRUE(files.ReadText(log, &text));
  EXPECT_EQ(text, "first\nsecond\n") << "a regular file is appended to";
}

TEST(LinuxFileTreeApi, ReadsListsAndResolvesLikeTheSystem) {
  sim::SysfsFixture tree;
  tree.AddOptical(sim::OpticalEntry());
  LinuxFileTreeApi files;
  std::string text;
  EXPECT_TRUE(files.ReadText(tree.Roots().sys + "/class/block/sr0/device/model", &text));
  // The line end is part of the expected text: ReadText hands the content over untrimmed.
  EXPECT_EQ(text, "OPTIC-RW QK-4410\n");
  EXPECT_FALSE(files.ReadText(tree.Roots().sys + "/nothing", &text));
  EXPECT_EQ(files.ListNames(tree.Roots().sys + "/class/block"), std::vector<std::string>{"sr0"});
  EXPECT_TRUE(files.ListNames(tree.Roots().sys + "/nothing").empty());
  EXPECT_TRUE(files.Exists(tree.Roots().dev + "/sr0"));
  EXPECT_FALSE(files.Exists(tree.Roots().dev + "/sr9"));
  const std::string link = tree.Roots().sys + "/class/block/sr0/device";
  EXPECT_NE(files.Resolve(link), link) << "the device link leads into the devices tree";
  // A path that does not exist comes back unchanged, not empty.
  EXPECT_EQ(files.Resolve(tree.Roots().dev + "/sr9"), tree.Roots().dev + "/sr9");
  EXPECT_FALSE(files.GroupOf(tree.Roots().dev + "/sr0").empty());
}

}  // namespace
}  // namespace fwu

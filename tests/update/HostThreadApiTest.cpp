// The host thread seam keeps the Windows rules the main window depends on:
// nothing runs before the resume, 259 until the entry returns, duplicates
// name the same thread, and a thread never resumed never runs.
#include <gtest/gtest.h>

#include <atomic>

#include "sim/HostThreadApi.h"

namespace fwu {
namespace {

// Returns 100 plus the count before this run, so a first run gives 100 and a second would give
// 101. The counter must outlive the thread.
std::uint32_t CountAndReturn(void* parameter) {
  auto* runs = static_cast<std::atomic<int>*>(parameter);
  return static_cast<std::uint32_t>(100 + runs->fetch_add(1));
}

TEST(HostThreadApi, RunsOnlyAfterResumeAndReportsTheEntryResult) {
  std::atomic<int> runs{0};
  sim::HostThreadApi threads;
  const ThreadHandle thread = threads.CreateSuspended(CountAndReturn, &runs);
  ASSERT_NE(thread, ThreadHandle::Null);
  ThreadHandle duplicate = ThreadHandle::Null;
  ASSERT_TRUE(threads.Duplicate(thread, &duplicate));
  EXPECT_NE(duplicate, thread);
  // The wait has to be bounded: the thread is still suspended, so an infinite wait would hang
  // here.
  EXPECT_FALSE(threads.Wait(duplicate, 20));
  std::uint32_t code = 0;
  ASSERT_TRUE(threads.GetExitCode(duplicate, &code));
  EXPECT_EQ(code, kStillActive);
  EXPECT_EQ(runs.load(), 0);

  // Resume returns the suspend count from before the call, hence 1 now and 0 on the repeat below.
  EXPECT_EQ(threads.Resume(thread), 1u);
  // Wait for the end before reading the code and counter; earlier, the code could still be
  // kStillActive.
  EXPECT_TRUE(threads.Wait(duplicate, kWaitInfinite));
  ASSERT_TRUE(threads.GetExitCode(thread, &code));
  EXPECT_EQ(code, 100u);
  EXPECT_EQ(threads.Resume(thread), 0u) << "no longer suspended";
  EXPECT_EQ(runs.load(), 1);

  EXPECT_TRUE(threads.Close(thread));
  EXPECT_FALSE(threads.Close(thread));
  EXPECT_TRUE(threads.GetExitCode(duplicate, &code)) << "the duplicate stays valid";
  EXPECT_TRUE(threads.Close(duplicate));
  EXPECT_EQ(threads.OpenHandles(), 0);
  EXPECT_FALSE(threads.GetExitCode(duplicate, &code));
}

TEST(HostThreadApi, InjectedFailuresFailOnce) {
  std::atomic<int> runs{0};
  sim::HostThreadApi threads;
  // Each flag spoils one call and is used up by it, so the same call succeeds when repeated.
  threads.failNextCreate = true;
  EXPECT_EQ(threads.CreateSuspended(CountAndReturn, &runs), ThreadHandle::Null);
  const ThreadHandle thread = threads.CreateSuspended(CountAndReturn, &runs);
  ASSERT_NE(thread, ThreadHandle::Null);
  threads.failNextDuplicate = true;
  ThreadHandle duplicate = ThreadHandle::Null;
  EXPECT_FALSE(threads.Duplicate(thread, &duplicate));
  EXPECT_TRUE(threads.Duplicate(thread, &duplicate));
  threads.failNextResume = true;
  EXPECT_EQ(threads.Resume(thread), kResumeFailed);
  // Still 1, because the failed resume left the suspend count untouched.
  EXPECT_EQ(threads.Resume(thread), 1u);
  EXPECT_TRUE(threads.Wait(thread, kWaitInfinite));
}

TEST(HostThreadApi, AThreadNeverResumedNeverRuns) {
  std::atomic<int> runs{0};
  {
    // The inner scope destroys the thread object before the counter is read, so a run started
    // during teardown would show too.
    sim::HostThreadApi threads;
    ASSERT_NE(threads.CreateSuspended(CountAndReturn, &runs), ThreadHandle::Null);
  }
  EXPECT_EQ(runs.load(), 0);
}

}  // namespace
}  // namespace fwu

// The lock-step clock of the download worker: between two ticks the worker
// is parked inside its wait and alive, so the main window's side sees it
// running (which is what lets the machine catch a registry write, a restart
// or the exit during the download), and the worker gets exactly the time the
// window gives it.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "sim/WorkerClock.h"

namespace fwu::sim {
namespace {

struct Work {
  WorkerClock* clock = nullptr;
  std::vector<std::uint32_t> waits;
  std::atomic<int> stepsDone{0};
};

std::uint32_t Worker(void* parameter) {
  auto* work = static_cast<Work*>(parameter);
  for (std::uint32_t wait : work->waits) {
    work->clock->Sleep(wait);
    ++work->stepsDone;
  }
  return 7;
}

TEST(WorkerClock, TheWorkerRunsOnlyAsFarAsTheTimeGivenAndIsAliveBetweenTicks) {
  WorkerClock clock;
  Work work;
  work.clock = &clock;
  work.waits = {1000, 1500, 500, 4000};
  const ThreadHandle thread = clock.CreateSuspended(&Worker, &work);
  ASSERT_NE(thread, ThreadHandle::Null);
  EXPECT_FALSE(clock.Running()) << "created suspended";
  ASSERT_EQ(clock.Resume(thread), 1u);

  struct Tick {
    std::uint32_t advance;
    int stepsDone;  // waits the worker has come out of
    bool running;
  };
  const Tick ticks[] = {
      {0, 0, true},     // parked in its first wait
      {999, 0, true},   // a millisecond short
      {1, 1, true},     // 1000: out of the first, into the second (ends at 2500)
      {1500, 2, true},  // 2500: into the third (ends at 3000)
      {500, 3, true},   // into the last (ends at 7000)
      {3999, 3, true},
      {1, 4, false},  // ended, and its exit code readable at once
  };
  for (const Tick& tick : ticks) {
    SCOPED_TRACE(tick.advance);
    clock.Advance(tick.advance);
    EXPECT_EQ(work.stepsDone.load(), tick.stepsDone);
    EXPECT_EQ(clock.Running(), tick.running);
    std::uint32_t code = 0;
    ASSERT_TRUE(clock.GetExitCode(thread, &code));
    EXPECT_EQ(code, tick.running ? kStillActive : 7u);
  }
  EXPECT_EQ(clock.Waits(), work.waits);
  EXPECT_TRUE(clock.Close(thread));
}

TEST(WorkerClock, AWaitOfTheMainThreadGivesTheWorkerItsTime) {
  WorkerClock clock;
  Work work;
  work.clock = &clock;
  work.waits = {3000, 3000};
  const ThreadHandle thread = clock.CreateSuspended(&Worker, &work);
  ASSERT_EQ(clock.Resume(thread), 1u);
  EXPECT_FALSE(clock.Wait(thread, 0)) << "no time passes";
  EXPECT_FALSE(clock.Wait(thread, 5000)) << "5 s of a 6 s worker";
  EXPECT_TRUE(clock.Running());
  EXPECT_TRUE(clock.Wait(thread, kWaitInfinite));
  EXPECT_FALSE(clock.Running());
  EXPECT_EQ(work.stepsDone.load(), 2);
}

TEST(WorkerClock, AWorkerThatIsNeverResumedNeverRuns) {
  Work work;
  {
    WorkerClock clock;
    work.clock = &clock;
    work.waits = {10};
    const ThreadHandle thread = clock.CreateSuspended(&Worker, &work);
    ASSERT_NE(thread, ThreadHandle::Null);
    clock.Advance(1000);
    EXPECT_FALSE(clock.Running());
  }
  EXPECT_EQ(work.stepsDone.load(), 0);
}

}  // namespace
}  // namespace fwu::sim

// RestartSystem (the shutdown privilege on NT, the restart request) and
// OnExit (the mutex given back) of UpdateApp.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "sim/Machine.h"

namespace fwu::test {
namespace {

using sim::Machine;
using sim::Platform;
using sim::ProgramRun;
using sim::Setup;

class RestartTest : public ::testing::Test {
 protected:
  // A run whose platform is known, as RestartSystem finds it at its callers:
  // the start-up ends at the single-instance mutex, right after it found it.
  ProgramRun& RunOn(Platform platform) {
    machine_ = std::make_unique<Machine>(platform, Setup::Empty);
    run_ = std::make_unique<ProgramRun>(*machine_);
    run_->system.mutexCreateFails = true;
    (void)run_->App().RunStartup();
    return *run_;
  }
  std::vector<std::string> Calls() const {
    std::vector<std::string> calls;
    for (const std::string& entry : run_->log) {
      if (entry.rfind("OpenProcessToken", 0) == 0 || entry.rfind("LookupPrivilegeValue", 0) == 0 ||
          entry.rfind("AdjustTokenPrivileges", 0) == 0 || entry.rfind("ExitWindowsEx", 0) == 0) {
        calls.push_back(entry);
      }
    }
    return calls;
  }

  std::unique_ptr<Machine> machine_;
  std::unique_ptr<ProgramRun> run_;
};

TEST_F(RestartTest, NineXRestartsWithoutAnyPrivilegeCall) {
  ProgramRun& run = RunOn(Platform::Win98);
  EXPECT_EQ(run.App().RestartSystem(), 1);
  EXPECT_EQ(Calls(), std::vector<std::string>{"ExitWindowsEx 2 0"});
  run.system.exitWindowsResult = 0;
  EXPECT_EQ(run.App().RestartSystem(), 0);  // the result of ExitWindowsEx, passed on
}

TEST_F(RestartTest, NtEnablesTheShutdownPrivilegeFirst) {
  ProgramRun& run = RunOn(Platform::WinXp);
  EXPECT_EQ(run.App().RestartSystem(), 1);
  const std::vector<std::string> expected = {
      "OpenProcessToken 40",  // TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY
      "LookupPrivilegeValue (null) SeShutdownPrivilege",
      "AdjustTokenPrivileges 28672 keep",  // the token OpenProcessToken gave
      "ExitWindowsEx 2 0",
  };
  EXPECT_EQ(Calls(), expected);
  EXPECT_EQ(run.system.adjustedLuid.lowPart, run.system.shutdownLuid.lowPart);
  EXPECT_EQ(run.system.adjustedLuid.highPart, run.system.shutdownLuid.highPart);
  EXPECT_EQ(run.system.adjustedAttributes, kSePrivilegeEnabled);
  EXPECT_EQ(run.system.rebootsRequested, 1);
}

TEST_F(RestartTest, NtStopsWhenAPrivilegeCallDoesNotReturnExactlyOne) {
  struct Case {
    const char* name;
    int lookup;
    int adjust;
    int result;
    std::size_t calls;  // privilege and restart calls made
  };
  // With a lookup result of 2, the token and lookup calls are logged, then 2 differs from 1 and
  // the sequence stops: two calls, result 2. Nonzero alone is not enough to go on.
  const Case cases[] = {
      {"lookup fails", 0, 1, 0, 2},
      {"lookup returns 2", 2, 1, 2, 2},
      {"adjust fails", 1, 0, 0, 3},
      {"adjust returns -1", 1, -1, -1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramRun& run = RunOn(Platform::Win2000);
    run.system.lookupPrivilegeResult = c.lookup;
    run.system.adjustPrivilegesResult = c.adjust;
    EXPECT_EQ(run.App().RestartSystem(), c.result);
    EXPECT_EQ(Calls().size(), c.calls);
    EXPECT_EQ(run.Count("ExitWindowsEx"), 0);
    EXPECT_EQ(run.system.rebootsRequested, 0);
  }
}

TEST_F(RestartTest, NtGoesOnWhenTheTokenDoesNotOpen) {
  ProgramRun& run = RunOn(Platform::WinXp);
  run.system.openTokenResult = 0;
  // The double refuses an adjustment of a null token, as Windows does.
  run.system.adjustPrivilegesResult = 0;
  EXPECT_EQ(run.App().RestartSystem(), 0);
  // The adjustment with token 0 shows that the failed open did not end the sequence; the
  // adjustment's own result of 0 did.
  EXPECT_EQ(run.Count("AdjustTokenPrivileges 0 keep"), 1);
  EXPECT_EQ(run.Count("ExitWindowsEx"), 0);
}

TEST(ExitTest, MakesNoMutexCallWhenTheRunEndedBeforeTheMutexStep) {
  Machine machine(Platform::WinXp, Setup::Empty);
  ProgramRun run(machine);
  run.system.power = sim::ScriptedSystem::OnBattery();
  run.Run();
  EXPECT_FALSE(run.App().HoldsInstanceMutex());
  EXPECT_EQ(run.Count("CreateMutex"), 0);
  EXPECT_EQ(run.Count("ReleaseMutex"), 0);
  EXPECT_EQ(run.exitCode, 0);
}

TEST(ExitTest, ReleasesTheMutexThisCopyOwns) {
  Machine machine(Platform::WinXp, Setup::Empty);
  ProgramRun run(machine);
  run.Run();
  EXPECT_TRUE(run.App().HoldsInstanceMutex());
  EXPECT_EQ(run.Count("ReleaseMutex"), 1);
  EXPECT_EQ(run.system.ownedMutexes, 0);
  EXPECT_EQ(run.system.failedReleases, 0);
  // The release is the last thing the run does.
  EXPECT_EQ(run.RunLog().back().rfind("ReleaseMutex", 0), 0u);
}

}  // namespace
}  // namespace fwu::test

// The shutdown guard's decision: which messages a guarded dialog answers
// itself, with what, and that everything passes once closing is allowed.
#include <gtest/gtest.h>

#include "ui/presenter/ShutdownGuard.h"

namespace fwu::ui {
namespace {

// The result counts only in rows with answered set; in the others its 0 is a filler that no test
// reads.
struct GuardCase {
  const char* name;
  std::uint32_t message;
  std::uintptr_t wParam;
  bool answered;
  std::intptr_t result;
};

// These are the messages and power events the guard is expected to leave alone even while closing
// is not allowed.
constexpr std::uint32_t kWmPaint = 0x000F;
constexpr std::uint32_t kWmCommand = 0x0111;
constexpr std::uintptr_t kPbtApmResumeAutomatic = 0x12;
constexpr std::uintptr_t kPbtApmSuspend = 4;
constexpr std::uintptr_t kPbtApmPowerStatusChange = 10;
constexpr std::uintptr_t kPwrSuspendResume = 2;

// The message number alone does not decide: kWmPower is answered with -1 for kPwrSuspendRequest
// but passed on for kPwrSuspendResume. Requests are refused, while news of something already under
// way passes.
const GuardCase kGuardCases[] = {
    {"QueryEndSession", kWmQueryEndSession, 0, true, 0},
    {"QueryEndSessionLogoff", kWmQueryEndSession, 0x80000000u, true, 0},
    {"EndSession", kWmEndSession, 1, true, 0},
    {"PowerSuspendRequest", kWmPower, kPwrSuspendRequest, true, -1},
    {"PowerResume", kWmPower, kPwrSuspendResume, false, 0},
    {"BroadcastQuerySuspend", kWmPowerBroadcast, kPbtApmQuerySuspend, true, 0x424D5144},
    {"BroadcastQueryStandby", kWmPowerBroadcast, kPbtApmQueryStandby, true, 0x424D5144},
    {"BroadcastSuspend", kWmPowerBroadcast, kPbtApmSuspend, false, 0},
    {"BroadcastStatusChange", kWmPowerBroadcast, kPbtApmPowerStatusChange, false, 0},
    {"BroadcastResumeAutomatic", kWmPowerBroadcast, kPbtApmResumeAutomatic, false, 0},
    {"Paint", kWmPaint, 0, false, 0},
    {"Command", kWmCommand, 1, false, 0},
};

class ShutdownGuardTest : public ::testing::TestWithParam<GuardCase> {};

// The last argument says whether closing is allowed.
TEST_P(ShutdownGuardTest, RefusesWhileClosingIsNotAllowed) {
  const GuardCase& c = GetParam();
  const GuardDecision decision = DecideShutdownMessage(c.message, c.wParam, false);
  EXPECT_EQ(decision.answered, c.answered);
  if (c.answered) {
    EXPECT_EQ(decision.result, c.result);
  }
}

// Runs the same rows, including the refused ones, so a message still held back after closing is
// allowed would show.
TEST_P(ShutdownGuardTest, PassesEverythingOnOnceClosingIsAllowed) {
  const GuardCase& c = GetParam();
  EXPECT_FALSE(DecideShutdownMessage(c.message, c.wParam, true).answered);
}

// The row's name becomes part of the test name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Messages, ShutdownGuardTest, ::testing::ValuesIn(kGuardCases),
                         [](const ::testing::TestParamInfo<GuardCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace fwu::ui

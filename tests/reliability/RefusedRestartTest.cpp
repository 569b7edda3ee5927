// A restart the system refuses (the shutdown privilege missing, or
// ExitWindowsEx failing) at either restart of the two-start update: the user
// stays logged on, starts the program by hand, and from there the update
// goes on to its proper end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppTexts.h"
#include "sim/SettingsCheck.h"

namespace fwu::test {
namespace {

using sim::Family;
using sim::Machine;
using sim::RestartScript;
using sim::StartOutcome;

struct Refusal {
  const char* name;
  RestartScript script;
  bool ntOnly;  // the privilege calls are made on NT only
};

const Refusal kRefusals[] = {
    {"privilege name unknown", RestartScript{0, 1, 1}, true},
    {"privilege not granted", RestartScript{1, 0, 1}, true},
    {"ExitWindowsEx fails", RestartScript{1, 1, 0}, false},
};

class RefusedRestartTest : public ::testing::TestWithParam<Family> {};

TEST_P(RefusedRestartTest, AManualStartContinuesFromEitherRefusedRestart) {
  const std::vector<std::string> resumedRoad{"notice warning", "update window"};
  const std::string current = AppMessageText(AppMessage::FirmwareCurrent, false);
  for (const Refusal& refusal : kRefusals) {
    if (refusal.ntOnly && GetParam() != Family::Nt) continue;
    for (int refusedRestart : {1, 2}) {
      SCOPED_TRACE(std::string(refusal.name) + ", restart " + std::to_string(refusedRestart));
      Machine machine(GetParam());
      const std::string hklm = machine.Hklm();
      const std::string hkcu = machine.Hkcu();

      // The starts up to the one whose restart is refused.
      for (int start = 1; start < refusedRestart; ++start) {
        ASSERT_TRUE(machine.Start().restartRequested);
        machine.Restart();
      }
      const StartOutcome refused = machine.Start(refusal.script);
      EXPECT_EQ(refused.restartCalls, refusal.script.lookupPrivilegeResult == 0 ||
                                              refusal.script.adjustPrivilegesResult == 0
                                          ? 0
                                          : 1);
      EXPECT_FALSE(refused.restartRequested);
      EXPECT_TRUE(refused.violations.empty());

      // No restart: the user starts the program again by hand.
      const StartOutcome manual = machine.Start();
      if (refusedRestart == 1) {
        // The resume entry is still there: the update road without the agreement.
        EXPECT_EQ(manual.dialogs, resumedRoad);
        EXPECT_EQ(manual.windowStatus, "Update Complete.");
        EXPECT_TRUE(manual.restartRequested);
        machine.Restart();
        const StartOutcome after = machine.Start();
        EXPECT_EQ(after.messages, std::vector<std::string>{current});
      } else {
        // Everything was restored before the refused restart.
        EXPECT_TRUE(manual.dialogs.empty());
        EXPECT_EQ(manual.messages, std::vector<std::string>{current});
        EXPECT_FALSE(manual.restartRequested);
      }
      EXPECT_EQ(machine.drive.FlashCount(), 1u);
      EXPECT_EQ(machine.Hklm(), hklm);
      EXPECT_EQ(machine.Hkcu(), hkcu);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BothFamilies, RefusedRestartTest,
                         ::testing::Values(Family::Win9x, Family::Nt),
                         [](const ::testing::TestParamInfo<Family>& info) {
                           return std::string(sim::FamilyName(info.param));
                         });

}  // namespace
}  // namespace fwu::test

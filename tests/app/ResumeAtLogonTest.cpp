// The resumed start after the settings road's restart as Windows gives it at
// logon (sim/Logon.h): on 98, 2000 and XP from the Run value, on 7 and 10
// from the RunOnce value that user account control does not skip. Each
// checks where the entry is written, that the logon starts the program from
// it with no agreement, that nothing of it is left after the cycle, and what
// the program does when the logon start does not come or is cut short.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "sim/Logon.h"
#include "sim/Machine.h"
#include "sim/SystemFixtures.h"

namespace fwu::test {
namespace {

using sim::Consent;
using sim::kModulePath;
using sim::LogOn;
using sim::LogonOutcome;
using sim::Machine;
using sim::Platform;
using sim::Setup;
using sim::StartOutcome;

const std::vector<std::string> kResumedRoad{"notice warning", "update window"};
const std::vector<std::string> kManualRoad{"agreement", "notice warning", "update window"};
const std::vector<std::string> kSettingsRoad{"agreement", "notice reboot"};

struct PlaceCase {
  Platform platform;
  const char* keyPath;
  const char* valueName;
  const char* otherKeyPath;  // where no entry of the program may appear
};

const PlaceCase kPlaces[] = {
    {Platform::Win98, kRunKeyPath, "QK4410UPD", kRunOnceKeyPath},
    {Platform::Win2000, kRunKeyPath, "QK4410UPD", kRunOnceKeyPath},
    {Platform::WinXp, kRunKeyPath, "QK4410UPD", kRunOnceKeyPath},
    {Platform::Win7, kRunOnceKeyPath, "!QK4410UPD", kRunKeyPath},
    {Platform::Win10, kRunOnceKeyPath, "!QK4410UPD", kRunKeyPath},
};

// Values of the key that name the program's file.
int EntriesOfProgram(const Machine& m, const char* path) {
  int n = 0;
  for (const std::string& name : m.registry.ValueNames(kHkeyCurrentUser, path)) {
    n += m.registry.GetText(kHkeyCurrentUser, path, name) == std::string(kModulePath) ? 1 : 0;
  }
  return n;
}

std::string Name(Platform p) {
  std::string name = sim::PlatformName(p);
  std::string out;
  for (char c : name) {
    if (c != ' ') out += c;
  }
  return out;
}

// A machine whose settings need the change, with what it held before.
struct World {
  explicit World(Platform platform)
      : machine(platform, Setup::Standard), hklmBefore(machine.Hklm()), hkcuBefore(machine.Hkcu()) {}

  // The first start: the settings road, its restart, the machine up again.
  void SettingsRoad() {
    const StartOutcome first = machine.Start();
    ASSERT_EQ(first.dialogs, kSettingsRoad);
    ASSERT_TRUE(first.restartRequested);
    machine.Restart();
  }

  // The final restart came and nothing of the cycle is left.
  void ExpectCycleEnded(const StartOutcome& last) {
    EXPECT_TRUE(last.restartRequested);
    EXPECT_EQ(machine.drive.FlashCount(), 1);
    machine.Restart();
    EXPECT_EQ(machine.Hklm(), hklmBefore);
    EXPECT_EQ(machine.Hkcu(), hkcuBefore);
    EXPECT_FALSE(LogOn(machine).programStarted) << "the next logon starts the program again";
  }

  Machine machine;
  std::string hklmBefore;
  std::string hkcuBefore;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << sim::PlatformName(c.platform); }

class ResumeAtLogon : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ResumeAtLogon, TheLogonAfterTheSettingsRestartStartsTheUpdate) {
  const PlaceCase& c = GetParam();
  World w(c.platform);
  w.SettingsRoad();
  EXPECT_EQ(w.machine.registry.GetText(kHkeyCurrentUser, c.keyPath, c.valueName),
            std::string(kModulePath));
  EXPECT_EQ(EntriesOfProgram(w.machine, c.keyPath), 1);
  EXPECT_EQ(EntriesOfProgram(w.machine, c.otherKeyPath), 0);

  const LogonOutcome logon = LogOn(w.machine);
  ASSERT_TRUE(logon.programStarted) << "the logon did not start the program";
  EXPECT_EQ(logon.commandLine, kModulePath);
  EXPECT_EQ(logon.start.dialogs, kResumedRoad);
  EXPECT_EQ(logon.start.windowResult, 1);
  w.ExpectCycleEnded(logon.start);
}

// The logon start does not come: the user refuses the consent, or the entry
// has gone (Windows dropped it, or the user removed it). The settings stay
// changed until the user starts the program by hand; that start finishes the
// cycle, as the resumed start would have, without a second settings restart.
TEST_P(ResumeAtLogon, ANextStartByHandFinishesWhenTheLogonStartDoesNotCome) {
  const PlaceCase& c = GetParam();
  for (const bool entryGone : {false, true}) {
    SCOPED_TRACE(entryGone ? "entry gone" : "entry kept");
    World w(c.platform);
    Machine& m = w.machine;
    w.SettingsRoad();
    const std::string hklmChanged = m.Hklm();
    if (entryGone) {
      ASSERT_TRUE(m.registry.RemoveValue(kHkeyCurrentUser, c.keyPath, c.valueName));
    } else if (c.keyPath == kRunOnceKeyPath) {
      EXPECT_FALSE(LogOn(m, {}, Consent::Refused).programStarted);
      EXPECT_TRUE(m.registry.GetText(kHkeyCurrentUser, c.keyPath, c.valueName))
          << "a refused start dropped the entry";
    }
    EXPECT_EQ(m.Hklm(), hklmChanged);

    const StartOutcome byHand = m.Start();
    EXPECT_EQ(byHand.dialogs, entryGone ? kManualRoad : kResumedRoad);
    EXPECT_EQ(byHand.Count("notice reboot"), 0);
    w.ExpectCycleEnded(byHand);
  }
}

// A power cut in the logon start before it got to the entry: the entry is
// still there and the next logon starts the update again.
TEST_P(ResumeAtLogon, ACutBeforeTheResumedStartClaimsItLeavesTheEntryForTheNextLogon) {
  const PlaceCase& c = GetParam();
  World w(c.platform);
  Machine& m = w.machine;
  w.SettingsRoad();
  m.power.Restore();
  m.power.CutAt(1);  // the logon start's first registry write or drive command
  const LogonOutcome cut = LogOn(m);
  ASSERT_TRUE(cut.programStarted);
  ASSERT_TRUE(m.power.Cut());
  m.Restart();
  m.power.Restore();
  EXPECT_TRUE(m.registry.GetText(kHkeyCurrentUser, c.keyPath, c.valueName))
      << "the cut lost the entry";

  const LogonOutcome next = LogOn(m);
  ASSERT_TRUE(next.programStarted) << "the next logon did not start the program";
  EXPECT_EQ(next.start.dialogs, kResumedRoad);
  w.ExpectCycleEnded(next.start);
}

INSTANTIATE_TEST_SUITE_P(, ResumeAtLogon, ::testing::ValuesIn(kPlaces),
                         [](const ::testing::TestParamInfo<PlaceCase>& info) {
                           return Name(info.param.platform);
                         });

// An earlier release wrote the entry to the Run key on 7 and 10 too, where
// the logon skips it and the settings stayed changed: the next start by hand
// is the resumed start it was meant to be, and the value goes with the cycle.
TEST(ResumeAtLogonAfterAnEarlierRelease, ARunValueLeftOnVistaAndLaterIsClaimedAndGoes) {
  for (const Platform platform : {Platform::Win7, Platform::Win10}) {
    SCOPED_TRACE(sim::PlatformName(platform));
    World w(platform);
    Machine& m = w.machine;
    w.SettingsRoad();
    ASSERT_TRUE(m.registry.RemoveValue(kHkeyCurrentUser, kRunOnceKeyPath, "!QK4410UPD"));
    m.registry.PutString(kHkeyCurrentUser, kRunKeyPath, "QK4410UPD", kModulePath);
    EXPECT_FALSE(LogOn(m).programStarted);

    const StartOutcome byHand = m.Start();
    EXPECT_EQ(byHand.dialogs, kResumedRoad);
    w.ExpectCycleEnded(byHand);
  }
}

// A user profile need not have a RunOnce key. A start that writes no entry
// makes none; the settings road makes it for its entry, and the logon then
// resumes from it as from any other.
TEST(ResumeAtLogonWithoutRunOnceKey, OnlyTheEntryItselfMakesTheKey) {
  for (const Platform platform : {Platform::Win7, Platform::Win10}) {
    SCOPED_TRACE(sim::PlatformName(platform));
    for (const bool settingsSafe : {true, false}) {
      SCOPED_TRACE(settingsSafe ? "settings already safe" : "settings need the change");
      Machine m(platform, Setup::Empty);
      ASSERT_TRUE(SeedSystemFixture(m.registry, settingsSafe ? SystemFixture::NtSafe
                                                             : SystemFixture::Nt));
      m.AddDrive(sim::DriveWith("1A12"));
      const std::string hkcuBefore = m.Hkcu();
      const StartOutcome first = m.Start();
      if (settingsSafe) {
        EXPECT_EQ(first.dialogs, kManualRoad);
        EXPECT_FALSE(first.restartRequested);
        EXPECT_EQ(m.Hkcu(), hkcuBefore);
        continue;
      }
      EXPECT_EQ(first.dialogs, kSettingsRoad);
      EXPECT_EQ(m.registry.GetText(kHkeyCurrentUser, kRunOnceKeyPath, "!QK4410UPD"),
                std::string(kModulePath));
      m.Restart();
      const LogonOutcome logon = LogOn(m);
      ASSERT_TRUE(logon.programStarted);
      EXPECT_EQ(logon.start.dialogs, kResumedRoad);
      EXPECT_TRUE(m.registry.ValueNames(kHkeyCurrentUser, kRunOnceKeyPath).empty());
    }
  }
}

// The test world is as unkind as Windows: from Vista on the logon skips the
// Run value of this program, which asks for elevation, and a RunOnce value
// without the "!" prefix is gone before its program has run.
TEST(LogonModel, VistaAndLaterSkipTheRunValueAndDropAPlainRunOnceValueFirst) {
  struct Case {
    Platform platform;
    const char* keyPath;
    const char* valueName;
    bool started;
    bool valueSeenByTheStart;
  };
  const Case cases[] = {
      {Platform::WinXp, kRunKeyPath, "QK4410UPD", true, true},
      {Platform::Win7, kRunKeyPath, "QK4410UPD", false, false},
      {Platform::Win10, kRunKeyPath, "QK4410UPD", false, false},
      {Platform::Win7, kRunOnceKeyPath, "QK4410UPD", true, false},
      {Platform::Win7, kRunOnceKeyPath, "!QK4410UPD", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(sim::PlatformName(c.platform)) + " " + c.keyPath + " " + c.valueName);
    Machine m(c.platform, Setup::Standard);
    m.registry.PutString(kHkeyCurrentUser, c.keyPath, c.valueName, kModulePath);
    // A resumed start shows no agreement: it saw the value.
    const LogonOutcome logon = LogOn(m);
    EXPECT_EQ(logon.programStarted, c.started);
    if (c.started) {
      EXPECT_EQ(logon.start.Count("agreement") == 0, c.valueSeenByTheStart);
    }
  }
}

}  // namespace
}  // namespace fwu::test

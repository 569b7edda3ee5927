// The start-up checks of UpdateApp: version, platform, power, the
// single-instance mutex, the restart marker and the different-user check,
// the screen saver, in both languages, each against what the system reports.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/AppTexts.h"
#include "sim/Machine.h"

namespace fwu::test {
namespace {

using sim::IsNt;
using sim::Machine;
using sim::NotFoundText;
using sim::Platform;
using sim::PlatformName;
using sim::ProgramRun;
using sim::Setup;

// The two ANSI code pages stand for the two languages: 932 gives Japanese texts, and 1252 stands
// in for everything else.
constexpr int kEnglish = 1252;
constexpr int kJapanese = 932;

// Only TargetNotFound goes through the formatter; the other messages are compared exactly as the
// table of texts returns them.
std::string ExpectedText(AppMessage message, bool japanese) {
  if (message == AppMessage::TargetNotFound) return NotFoundText(japanese);
  return AppMessageText(message, japanese);
}

// Creates the bare key without values. The rows without a profile end in DifferentUser on this
// alone, so the key's presence is what counts.
void PutRestartMarker(Machine& m) { m.registry.PutKey(kHkeyLocalMachine, kRestartMarkerPath); }

// One row of the decision table: how the faked system differs from a healthy one, and what the run
// must then show and call.
struct StartCase {
  const char* name;
  Platform platform;
  // Runs after the machine and program are built but before Run. It may be null for an unchanged
  // system, and calling an empty std::function would throw, so the loop tests it first.
  std::function<void(Machine&, ProgramRun&)> setup;
  std::optional<AppMessage> message;  // the one message box of the run
  const char* mutexName;              // null: the run ends before the mutex step
  // True also where the power query itself fails: it counts the question, not the answer.
  bool powerAsked;
};

// With no drive attached, a start that passes every check ends in the drive
// search with the not-found message.
const StartCase kStartCases[] = {
    {"version fails", Platform::WinXp, [](Machine&, ProgramRun& r) { r.system.versionFails = true; },
     AppMessage::NoVersionInfo, nullptr, false},
    {"Win32s", Platform::WinXp,
     [](Machine&, ProgramRun& r) { r.system.version = sim::ScriptedSystem::Win32s(); },
     AppMessage::UnknownPlatform, nullptr, false},
    {"unknown platform 3", Platform::WinXp, [](Machine&, ProgramRun& r) { r.system.version.platformId = 3; },
     AppMessage::UnknownPlatform, nullptr, false},
    {"power status fails on 98", Platform::Win98,
     [](Machine&, ProgramRun& r) { r.system.powerFails = true; }, AppMessage::NoPowerStatus,
     nullptr, true},
    {"AC line unknown (255) on XP", Platform::WinXp,
     [](Machine&, ProgramRun& r) { r.system.power = sim::ScriptedSystem::PowerUnknown(); },
     AppMessage::NoAcPower, nullptr, true},
    {"on battery on 2000", Platform::Win2000,
     [](Machine&, ProgramRun& r) { r.system.power = sim::ScriptedSystem::OnBattery(); },
     AppMessage::NoAcPower, nullptr, true},
    {"on battery on 98", Platform::Win98,
     [](Machine&, ProgramRun& r) { r.system.power = sim::ScriptedSystem::OnBattery(); },
     AppMessage::NoAcPower, nullptr, true},
    {"NT 4 never asks for power", Platform::WinNt4,
     [](Machine&, ProgramRun& r) {
       // Both settings would end the run with a power message if they were looked at. Reaching the
       // drive search therefore proves the query is skipped on NT 4.
       r.system.power = sim::ScriptedSystem::OnBattery();
       r.system.powerFails = true;
     },
     AppMessage::TargetNotFound, "VOVARE", false},
    {"98 on mains", Platform::Win98, nullptr, AppMessage::TargetNotFound, "VOVARE", true},
    {"2000 on mains", Platform::Win2000, nullptr, AppMessage::TargetNotFound, "Global\\VOVARE",
     true},
    {"XP on mains", Platform::WinXp, nullptr, AppMessage::TargetNotFound, "Global\\VOVARE", true},
    {"second copy on XP", Platform::WinXp,
     [](Machine&, ProgramRun& r) { r.system.existingMutexes.insert("Global\\VOVARE"); },
     std::nullopt, "Global\\VOVARE", true},
    {"second copy on 98", Platform::Win98,
     [](Machine&, ProgramRun& r) { r.system.existingMutexes.insert("VOVARE"); }, std::nullopt,
     "VOVARE", true},
    {"mutex cannot be created", Platform::WinXp,
     [](Machine&, ProgramRun& r) { r.system.mutexCreateFails = true; }, std::nullopt,
     "Global\\VOVARE", true},
    {"marker and profile", Platform::WinXp,
     [](Machine& m, ProgramRun& r) {
       // The marker is machine-wide and the profile belongs to the current user. Having both lets
       // the run go on to the search; the two rows below leave out the profile and end in
       // DifferentUser.
       PutRestartMarker(m);
       m.registry.PutKey(kHkeyCurrentUser, r.App().UserProfile().Path());
     },
     AppMessage::TargetNotFound, "Global\\VOVARE", true},
    {"marker without profile", Platform::WinXp, [](Machine& m, ProgramRun&) { PutRestartMarker(m); },
     AppMessage::DifferentUser, "Global\\VOVARE", true},
    {"marker without profile on 98", Platform::Win98,
     [](Machine& m, ProgramRun&) { PutRestartMarker(m); }, AppMessage::DifferentUser, "VOVARE",
     true},
};

TEST(StartupTest, DecisionTableInBothLanguages) {
  for (const StartCase& c : kStartCases) {
    for (int codePage : {kEnglish, kJapanese}) {
      SCOPED_TRACE(std::string(c.name) + (codePage == kJapanese ? " (Japanese)" : " (English)"));
      Machine machine(c.platform, Setup::Empty);
      ProgramRun run(machine);
      run.system.codePage = codePage;
      if (c.setup) c.setup(machine, run);

      EXPECT_FALSE(run.Run());

      if (c.message) {
        ASSERT_EQ(run.Messages().size(), 1u);
        const sim::MessageBoxRecord box = run.Messages()[0];
        EXPECT_EQ(box.text, ExpectedText(*c.message, codePage == kJapanese));
        EXPECT_EQ(box.caption, "Firmware Update Utility");
        EXPECT_EQ(box.style, mb::kOk);  // one OK button, no icon
      } else {
        EXPECT_TRUE(run.Messages().empty());
      }
      EXPECT_EQ(run.Count("GetPowerStatus"), c.powerAsked ? 1 : 0);
      if (c.mutexName != nullptr) {
        EXPECT_EQ(run.Count("CreateMutex"), 1);
        EXPECT_EQ(run.Find("CreateMutex"), run.Find(std::string("CreateMutex ") + c.mutexName +
                                                    " owned"));
        EXPECT_EQ(run.Bus().Carrier().DefaultTimeout(), IsNt(c.platform) ? 7200 : 3600);
        // OnExit gives back whatever handle the mutex step left.
        EXPECT_EQ(run.Count("ReleaseMutex"), run.system.mutexCreateFails ? 0 : 1);
      } else {
        EXPECT_EQ(run.Count("CreateMutex"), 0);
        EXPECT_EQ(run.Count("ReleaseMutex"), 0);
      }
      // Nothing of the roads is shown before the search has found a target.
      EXPECT_TRUE(run.dialogs.shown.empty());
      EXPECT_EQ(run.App().CodePage(), codePage);
    }
  }
}

TEST(StartupTest, StepsRunInTheirOrder) {
  Machine machine(Platform::WinXp, Setup::Empty);
  ProgramRun run(machine);
  run.system.screenSaverActive = 1;
  run.Run();
  // The system calls of a start that passes every check and finds no drive.
  const std::vector<std::string> expected = {
      "EnableDialogControls",   "AnsiCodePage",           "GetVersion",
      "GetPowerStatus",         "CreateMutex Global\\VOVARE owned",
      "GetScreenSaverActive",   "SetScreenSaverActive 0", "MessageBox",
      "SetScreenSaverActive 1", "ReleaseMutex"};
  std::vector<std::string> seen;
  for (const std::string& entry : run.RunLog()) {
    for (const std::string& call : expected) {
      if (entry.rfind(call, 0) == 0) {
        seen.push_back(call);
        break;
      }
    }
  }
  EXPECT_EQ(seen, expected);
}

TEST(StartupTest, JapaneseTextsAreCodePage932Bytes) {
  Machine machine(Platform::WinXp, Setup::Empty);
  ProgramRun run(machine);
  run.system.codePage = kJapanese;
  run.system.versionFails = true;
  run.Run();
  ASSERT_EQ(run.Messages().size(), 1u);
  const std::string text = run.Messages()[0].text;
  ASSERT_GE(text.size(), 4u);
  // "オペ" in code page 932.
  EXPECT_EQ(static_cast<unsigned char>(text[0]), 0x83);
  EXPECT_EQ(static_cast<unsigned char>(text[1]), 0x49);
  EXPECT_EQ(static_cast<unsigned char>(text[2]), 0x83);
  EXPECT_EQ(static_cast<unsigned char>(text[3]), 0x79);
  // Captions stay English in both languages.
  EXPECT_EQ(run.Messages()[0].caption, "Firmware Update Utility");
}

TEST(StartupTest, OnlyCodePage932SelectsJapanese) {
  for (int codePage : {1252, 936, 949, 950, 437, 0}) {
    SCOPED_TRACE(codePage);
    Machine machine(Platform::WinXp, Setup::Empty);
    ProgramRun run(machine);
    run.system.codePage = codePage;
    run.system.versionFails = true;
    run.Run();
    EXPECT_EQ(run.MessageTexts(),
              std::vector<std::string>{"Cannot get operationg system information."});
  }
}

TEST(StartupTest, SecondCopyEndsSilentlyAndLeavesTheFirstCopysMutexAlone) {
  Machine machine(Platform::WinXp, Setup::Empty);
  ProgramRun run(machine);
  run.system.existingMutexes.insert("Global\\VOVARE");
  run.system.screenSaverActive = 1;
  run.Run();
  EXPECT_TRUE(run.Messages().empty());
  EXPECT_TRUE(run.dialogs.shown.empty());
  EXPECT_TRUE(run.App().HoldsInstanceMutex());  // kept for OnExit
  EXPECT_EQ(run.Count("ReleaseMutex"), 1);
  EXPECT_EQ(run.system.failedReleases, 1);  // never owned: the release fails
  EXPECT_EQ(run.Count("GetScreenSaverActive"), 0);
  EXPECT_EQ(run.system.screenSaverActive, 1);
  EXPECT_TRUE(machine.Drives().empty());
  EXPECT_EQ(run.rig.aspi.executes.size(), 0u);
}

struct SaverCase {
  const char* name;
  // Wider than a flag on purpose: the cases show that only the low byte decides. 0x101 counts as
  // on, while 0x100 counts as off although it is not zero.
  std::int32_t saverState;       // what SPI_GETSCREENSAVEACTIVE reports
  bool readFails;
  bool endsBeforeSaverStep;      // the run ends on the AC check
  bool switchedOff;              // the program turns it off during the run
};

TEST(StartupTest, ScreenSaverIsSwitchedOffAndBackOnOnlyWhenItWasOn) {
  const SaverCase cases[] = {
      {"on", 1, false, false, true},
      {"off", 0, false, false, false},
      {"low byte 1 of 101h", 0x101, false, false, true},
      {"low byte 0 of 100h", 0x100, false, false, false},
      {"read fails", 1, true, false, false},
      {"on, run ends on the AC check", 1, false, true, false},
  };
  for (const SaverCase& c : cases) {
    SCOPED_TRACE(c.name);
    Machine machine(Platform::WinXp, Setup::Empty);
    ProgramRun run(machine);
    run.system.screenSaverActive = c.saverState;
    run.system.screenSaverReadFails = c.readFails;
    if (c.endsBeforeSaverStep) run.system.power = sim::ScriptedSystem::OnBattery();
    run.Run();
    if (c.switchedOff) {
      EXPECT_EQ(run.Count("SetScreenSaverActive 0"), 1);
      EXPECT_EQ(run.Count("SetScreenSaverActive 1"), 1);
      EXPECT_EQ(run.system.screenSaverActive, 1);
    } else {
      EXPECT_EQ(run.Count("SetScreenSaverActive"), 0);
      EXPECT_EQ(run.system.screenSaverActive, c.saverState);
    }
    EXPECT_EQ(run.Count("GetScreenSaverActive"), c.endsBeforeSaverStep ? 0 : 1);
  }
}

TEST(StartupTest, RestartMarkerIsRemovedWhenThisUserRanTheSettingsRoad) {
  for (Platform platform : {Platform::WinXp, Platform::Win98}) {
    SCOPED_TRACE(PlatformName(platform));
    Machine machine(platform, Setup::Empty);
    ProgramRun run(machine);
    PutRestartMarker(machine);
    // A marker with a subkey: NT needs the recursive removal for it.
    machine.registry.PutKey(kHkeyLocalMachine, std::string(kRestartMarkerPath) + "\\Left");
    machine.registry.PutDword(kHkeyCurrentUser, run.App().UserProfile().Path(), "Changed", 2);
    run.Run();
    EXPECT_FALSE(machine.registry.KeyExists(kHkeyLocalMachine, kRestartMarkerPath));
    EXPECT_TRUE(machine.registry.KeyExists(kHkeyLocalMachine, "Software"));
    EXPECT_EQ(run.MessageTexts(), std::vector<std::string>{NotFoundText(false)});
    EXPECT_EQ(machine.registry.OpenHandleCount(), 0u);
  }
}

TEST(StartupTest, RestartMarkerStaysForTheUserWhoRanTheSettingsRoad) {
  for (Platform platform : {Platform::WinXp, Platform::Win98}) {
    SCOPED_TRACE(PlatformName(platform));
    Machine machine(platform, Setup::Empty);
    PutRestartMarker(machine);
    // Another program's key under the company key is not our profile.
    machine.registry.PutKey(kHkeyCurrentUser, "Software\\Vantrix_ODD\\OtherTool");
    const std::string before = machine.registry.DumpAll();
    ProgramRun run(machine);
    run.system.screenSaverActive = 1;
    run.Run();
    EXPECT_EQ(run.MessageTexts(),
              std::vector<std::string>{AppMessageText(AppMessage::DifferentUser, false)});
    EXPECT_EQ(machine.registry.DumpAll(), before);
    // The run ended before the screen-saver step and before the search.
    EXPECT_EQ(run.Count("GetScreenSaverActive"), 0);
    EXPECT_EQ(run.rig.aspi.executes.size(), 0u);
    EXPECT_EQ(machine.registry.OpenHandleCount(), 0u);
  }
}

TEST(StartupTest, AFailedMarkerRemovalIsIgnored) {
  Machine machine(Platform::WinXp, Setup::Empty);
  ProgramRun run(machine);
  PutRestartMarker(machine);
  machine.registry.PutKey(kHkeyCurrentUser, run.App().UserProfile().Path());
  machine.registry.FailOnPath(RegCall::DeleteKey, kHkeyLocalMachine, kRestartMarkerPath,
                              err::kAccessDenied);
  run.Run();
  EXPECT_TRUE(machine.registry.KeyExists(kHkeyLocalMachine, kRestartMarkerPath));
  EXPECT_EQ(run.MessageTexts(), std::vector<std::string>{NotFoundText(false)});
}

}  // namespace
}  // namespace fwu::test

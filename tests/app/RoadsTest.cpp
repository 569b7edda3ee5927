// Whole starts of the program on a machine with the supported drive: the
// settings road with its restart, the resumed update road with the restore,
// and the ways out of them, checking the registry and the drive after each
// start, on the 9x (ASPI) and the NT (pass-through) platform.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppTexts.h"
#include "sim/Machine.h"
#include "sim/RegText.h"
#include "sim/SystemFixtures.h"

namespace fwu::test {
namespace {

using sim::DriveWith;
using sim::IsNt;
using sim::kExeName;
using sim::kModulePath;
using sim::Machine;
using sim::NotFoundText;
using sim::Platform;
using sim::ProgramRun;
using sim::Setup;
using sim::WindowOutcome;
using sim::WindowScript;

constexpr const char* kProfile = sim::kProfilePath;
constexpr std::uint8_t kSendDiagnostic = 0x1D;
constexpr std::uint8_t kReceiveDiagnostic = 0x1C;
constexpr std::uint8_t kInquiry = 0x12;
constexpr std::uint8_t kRead10 = 0x28;
// The bus sends a failing command this often before it reports the failure.
constexpr int kAttemptsPerCommand = 7;

std::string CurrentText() { return AppMessageText(AppMessage::FirmwareCurrent, false); }

std::vector<std::string> Shown(const ProgramRun& run) {
  std::vector<std::string> shown;
  for (const sim::ShownDialog& d : run.dialogs.shown) shown.push_back(d.what);
  return shown;
}

// The log entry right after the first one that starts with prefix.
std::string After(const ProgramRun& run, const std::string& prefix) {
  const std::vector<std::string> log = run.RunLog();
  for (std::size_t i = 0; i + 1 < log.size(); ++i) {
    if (log[i].rfind(prefix, 0) == 0) return log[i + 1];
  }
  return "(not found)";
}

class RoadsTest : public ::testing::TestWithParam<Platform> {
 protected:
  RoadsTest() : machine_(GetParam(), Setup::Empty) {
    Reseed(NeedsChange());
    machine_.AddDrive(DriveWith("1A12"));
  }

  // The machine's registry holds the fixture and nothing else.
  void Reseed(SystemFixture fixture) {
    for (KeyHandle root : {kHkeyLocalMachine, kHkeyCurrentUser, kHkeyDynData}) {
      for (const std::string& name : machine_.registry.SubKeyNames(root, "")) {
        machine_.registry.RemoveKey(root, name);
      }
    }
    EXPECT_TRUE(SeedSystemFixture(machine_.registry, fixture));
    machineBefore_ = Hklm();
  }

  SystemFixture NeedsChange() const {
    return GetParam() == Platform::Win98 ? SystemFixture::Win9x : SystemFixture::Nt;
  }
  SystemFixture AlreadySafe() const {
    return GetParam() == Platform::Win98 ? SystemFixture::Win9xSafe : SystemFixture::NtSafe;
  }
  std::string Hklm() const { return machine_.registry.Dump(kHkeyLocalMachine); }
  MemoryRegistry& Registry() { return machine_.registry; }
  bool Marker() const { return machine_.registry.KeyExists(kHkeyLocalMachine, kRestartMarkerPath); }
  std::optional<std::string> RunEntry(const char* name = kExeName) const {
    return machine_.registry.GetText(kHkeyCurrentUser, kRunKeyPath, name);
  }
  std::size_t JournalEntries() const {
    return machine_.registry.SubKeyNames(kHkeyCurrentUser, std::string(kProfile) + "\\Change").size();
  }

  // One start of the program; script lets the test set the run up.
  std::unique_ptr<ProgramRun> Start(const std::function<void(ProgramRun&)>& script = nullptr) {
    auto run = std::make_unique<ProgramRun>(machine_);
    run->system.modulePath = kModulePath;
    run->system.screenSaverActive = 1;
    if (script) script(*run);
    run->Run();
    EXPECT_EQ(machine_.registry.OpenHandleCount(), 0u) << "registry keys left open";
    EXPECT_EQ(run->system.screenSaverActive, 1) << "screen saver not switched back on";
    return run;
  }

  // The first start on a machine whose settings need the change.
  std::unique_ptr<ProgramRun> SettingsRoad(const std::function<void(ProgramRun&)>& script = nullptr) {
    auto run = Start(script);
    EXPECT_EQ(run->Count("ExitWindowsEx"), 1);
    EXPECT_TRUE(Marker());
    machine_.Restart();
    return run;
  }

  // The settings road on the machine as seeded, with one drive at 1A12.
  void FreshSettingsRoad() {
    Reseed(NeedsChange());
    machine_.TakeOutDrives();
    machine_.AddDrive(DriveWith("1A12"));
    SettingsRoad();
    ASSERT_GT(JournalEntries(), 0u);
  }

  // A start that finds no target to update (the drive already current, or
  // none of the model) and ends the cycle: message its one message box, no
  // dialog, every setting back, the per-user keys and the resume entry gone,
  // no restart.
  std::unique_ptr<ProgramRun> StartThatEndsTheCycle(const std::string& message = CurrentText()) {
    auto run = Start();
    EXPECT_EQ(run->MessageTexts(), std::vector<std::string>{message});
    EXPECT_TRUE(run->dialogs.shown.empty());
    EXPECT_EQ(run->Count("ExitWindowsEx"), 0);
    EXPECT_EQ(Hklm(), machineBefore_);
    EXPECT_FALSE(Registry().KeyExists(kHkeyCurrentUser, sim::kCompanyPath));
    EXPECT_FALSE(RunEntry());
    return run;
  }

  Machine machine_;
  std::string machineBefore_;
};

TEST_P(RoadsTest, TwoStartsChangeRestartUpdateRestoreAndRestart) {
  // First start: agreement, reboot notice, settings changed and journalled,
  // resume entry, marker and profile written, restart requested.
  auto first = Start();
  EXPECT_EQ(Shown(*first), (std::vector<std::string>{"agreement", "notice reboot"}));
  EXPECT_EQ(first->dialogs.shown[0].text, kModelName);
  EXPECT_EQ(first->dialogs.shown[1].text, AppMessageText(AppMessage::RebootResumes, false));
  EXPECT_TRUE(first->Messages().empty());
  const std::size_t entries = JournalEntries();
  EXPECT_GT(entries, 0u);
  EXPECT_EQ(Registry().GetDword(kHkeyCurrentUser, kProfile, "Changed"), entries);
  EXPECT_EQ(Registry().GetDword(kHkeyCurrentUser, kProfile, "Vantrix_ODD_Add"), 0u);
  EXPECT_EQ(RunEntry(), std::string(kModulePath));
  EXPECT_TRUE(Marker());
  EXPECT_NE(Hklm(), machineBefore_);
  EXPECT_EQ(first->Count("ExitWindowsEx 2 0"), 1);
  // The restart follows the last registry write and the screen saver.
  EXPECT_GT(first->Find("ExitWindowsEx"), first->Find("SetScreenSaverActive 1"));
  EXPECT_GT(first->Find("SetScreenSaverActive 1"),
            first->Find(std::string("Reg SetValue ") + kExeName));
  // Who made the company key is written before anything else.
  EXPECT_EQ(first->Find("Reg "), first->Find("Reg SetValue Vantrix_ODD_Add"));
  // Each named registry action is followed by a yield.
  EXPECT_EQ(After(*first, "Reg SetValue Changed"), "Sleep 0");
  EXPECT_EQ(After(*first, std::string("Reg SetValue ") + kExeName), "Sleep 0");
  EXPECT_EQ(After(*first, "Reg SetValue Vantrix_ODD_Add"), "Sleep 0");
  EXPECT_EQ(first->Count("Sleep 0"), 3);
  // Nothing is sent to the drive but the search's commands.
  EXPECT_EQ(machine_.Drives()[0]->CountLogged(kSendDiagnostic, 0xF0), 0u);
  EXPECT_EQ(machine_.Drives()[0]->CountLogged(kSendDiagnostic, 0xC0), 0u);
  machine_.Restart();

  // Second start, from the resume entry: no agreement, the update window
  // with the journal count, the restore and the second restart.
  auto second = Start();
  EXPECT_EQ(Shown(*second), (std::vector<std::string>{"notice warning", "update window"}));
  EXPECT_EQ(second->dialogs.shown[1].settingsChanged, static_cast<int>(entries));
  EXPECT_FALSE(Marker());
  EXPECT_FALSE(RunEntry());
  EXPECT_EQ(Hklm(), machineBefore_);  // every setting back as it was
  EXPECT_FALSE(Registry().KeyExists(kHkeyCurrentUser, "Software\\Vantrix_ODD"));
  EXPECT_EQ(second->Count("ExitWindowsEx 2 0"), 1);
  EXPECT_EQ(After(*second, std::string("Reg DeleteValue ") + kExeName), "Sleep 0");
  EXPECT_EQ(After(*second, "Reg DeleteKey Vantrix_ODD"), "Sleep 0");
  EXPECT_EQ(second->Count("Sleep 0"), 3);  // entry removed, restore, keys removed
}

TEST_P(RoadsTest, RebootNoticeAndResumeEntryFollowTheLanguage) {
  auto run = Start([](ProgramRun& r) { r.system.codePage = 932; });
  ASSERT_EQ(run->dialogs.Count("notice reboot"), 1);
  EXPECT_TRUE(run->dialogs.shown[1].japanese);
  EXPECT_EQ(run->dialogs.shown[1].text, AppMessageText(AppMessage::RebootResumes, true));
}

TEST_P(RoadsTest, WithoutAModulePathTheUserStartsTheProgramAgain) {
  auto first = SettingsRoad([](ProgramRun& r) { r.system.moduleNameFails = true; });
  EXPECT_EQ(first->dialogs.shown[1].text, AppMessageText(AppMessage::RebootByHand, false));
  EXPECT_FALSE(RunEntry());
  EXPECT_EQ(first->Count("Reg SetValue QK4410UPD"), 0);  // the fallback name, never written
  EXPECT_EQ(first->Count("Sleep 0"), 2);
  EXPECT_GT(JournalEntries(), 0u);

  // Started by hand after the restart: the agreement again, then the road of
  // a resumed start.
  auto second = Start();
  EXPECT_EQ(Shown(*second),
            (std::vector<std::string>{"agreement", "notice warning", "update window"}));
  EXPECT_FALSE(Marker());
  EXPECT_EQ(Hklm(), machineBefore_);
  EXPECT_FALSE(Registry().KeyExists(kHkeyCurrentUser, "Software\\Vantrix_ODD"));
}

TEST_P(RoadsTest, AnotherUserIsSentAwayAndTheFirstUserResumesLater) {
  SettingsRoad();
  const std::string afterSettingsRoad = Hklm();
  // Another user's hive: no profile, no resume entry.
  const std::string firstUsersHive = Registry().Dump(kHkeyCurrentUser);
  Registry().RemoveKey(kHkeyCurrentUser, "Software\\Vantrix_ODD");
  Registry().RemoveValue(kHkeyCurrentUser, kRunKeyPath, kExeName);
  auto other = Start();
  EXPECT_EQ(other->MessageTexts(),
            std::vector<std::string>{AppMessageText(AppMessage::DifferentUser, false)});
  EXPECT_TRUE(other->dialogs.shown.empty());
  EXPECT_EQ(Hklm(), afterSettingsRoad);  // the marker stays
  EXPECT_EQ(other->Count("ExitWindowsEx"), 0);

  Registry().RemoveKey(kHkeyCurrentUser, "Software");
  ASSERT_TRUE(ApplyRegText(Registry(), firstUsersHive));
  auto resumed = Start();
  EXPECT_EQ(Shown(*resumed), (std::vector<std::string>{"notice warning", "update window"}));
  EXPECT_EQ(Hklm(), machineBefore_);
}

TEST_P(RoadsTest, ASystemThatNeedsNoChangeGoesStraightToTheWindow) {
  Reseed(AlreadySafe());
  const std::string before = Hklm();
  auto run = Start();
  EXPECT_EQ(Shown(*run), (std::vector<std::string>{"agreement", "notice warning", "update window"}));
  EXPECT_EQ(run->dialogs.shown[2].settingsChanged, 0);
  // The window leaves 2: nothing to restore, no restart.
  EXPECT_EQ(run->Count("ExitWindowsEx"), 0);
  EXPECT_EQ(Hklm(), before);
  EXPECT_FALSE(Marker());
  EXPECT_FALSE(RunEntry());
}

// With nothing changed the update road leaves the per-user keys as it found
// them: no key made by a read of the start, and what was there before
// stays as it was.
TEST_P(RoadsTest, WithNothingChangedThePerUserKeysStayAsTheyWere) {
  struct Case {
    const char* name;
    std::function<void(MemoryRegistry&)> seed;
  };
  const Case cases[] = {
      {"no company key", [](MemoryRegistry&) {}},
      {"another program's key under the company key",
       [](MemoryRegistry& r) {
         r.PutString(kHkeyCurrentUser, "Software\\Vantrix_ODD\\OtherTool", "Path", "C:\\OT");
       }},
      {"an empty company key", [](MemoryRegistry& r) { r.PutKey(kHkeyCurrentUser, "Software\\Vantrix_ODD"); }},
      {"a profile key with a value",
       [](MemoryRegistry& r) { r.PutDword(kHkeyCurrentUser, kProfile, "Vantrix_ODD_Add", 0); }},
      {"an empty profile key", [](MemoryRegistry& r) { r.PutKey(kHkeyCurrentUser, kProfile); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reseed(AlreadySafe());
    // The resume check makes the Run key where a user has none: a key of
    // the system, not this program's.
    Registry().PutKey(kHkeyCurrentUser, kRunKeyPath);
    c.seed(Registry());
    const std::string usersBefore = Registry().Dump(kHkeyCurrentUser);
    auto run = Start();
    EXPECT_EQ(Shown(*run), (std::vector<std::string>{"agreement", "notice warning", "update window"}));
    EXPECT_EQ(Registry().Dump(kHkeyCurrentUser), usersBefore);
  }
}

// After a start that changed nothing, a later settings road still knows the
// company key for its own and removes it at the end of the update.
TEST_P(RoadsTest, AStartThatChangedNothingLeavesNoCompanyKeyToKeep) {
  Reseed(AlreadySafe());
  Start();
  Reseed(NeedsChange());
  SettingsRoad();
  EXPECT_EQ(Registry().GetDword(kHkeyCurrentUser, kProfile, "Vantrix_ODD_Add"), 0u);
  Start();
  EXPECT_FALSE(Registry().KeyExists(kHkeyCurrentUser, "Software\\Vantrix_ODD"));
}

TEST_P(RoadsTest, DecliningTheAgreementChangesNothing) {
  const std::string before = Registry().DumpAll();
  auto run = Start([](ProgramRun& r) { r.dialogs.agreementAnswer = kDialogDeclined; });
  EXPECT_EQ(Shown(*run), std::vector<std::string>{"agreement"});
  EXPECT_EQ(Registry().DumpAll(), before);
  EXPECT_EQ(run->Count("ExitWindowsEx"), 0);
}

TEST_P(RoadsTest, DecliningTheRebootNoticeLeavesTheRegistryAsItWas) {
  const std::string before = Registry().DumpAll();
  auto run = Start([](ProgramRun& r) { r.dialogs.rebootAnswer = kDialogDeclined; });
  EXPECT_EQ(Shown(*run), (std::vector<std::string>{"agreement", "notice reboot"}));
  EXPECT_EQ(Registry().DumpAll(), before);
  EXPECT_EQ(run->Count("ExitWindowsEx"), 0);
  EXPECT_EQ(run->Count("Reg "), 0);  // not one registry write
}

TEST_P(RoadsTest, DecliningTheRebootNoticeOnAResumedStartOnlyLosesTheEntry) {
  Registry().PutString(kHkeyCurrentUser, kRunKeyPath, kExeName, kModulePath);
  Registry().PutString(kHkeyCurrentUser, kRunKeyPath, "OtherProgram", "C:\\OTHER.EXE");
  auto run = Start([](ProgramRun& r) { r.dialogs.rebootAnswer = kDialogDeclined; });
  EXPECT_EQ(Shown(*run), std::vector<std::string>{"notice reboot"});  // resumed: no agreement
  EXPECT_FALSE(RunEntry());
  EXPECT_EQ(RunEntry("OtherProgram"), std::string("C:\\OTHER.EXE"));
  EXPECT_EQ(Hklm(), machineBefore_);
  EXPECT_EQ(run->Count("Reg "), 1);  // the entry's removal only
}

TEST_P(RoadsTest, TheResumeEntryNamesTheProgramsOwnFile) {
  struct Case {
    const char* modulePath;
    const char* exeName;
    const char* entry;
  };
  const Case cases[] = {
      {"C:\\UPD.exe", "UPD", "C:\\UPD.exe"},
      {"C:\\TOOLS\\UPD.exe", "UPD", "C:\\TOOLS\\UPD.exe"},
      {"C:\\Program Files\\Vantrix Tools\\UPD.exe", "UPD",
       "\"C:\\Program Files\\Vantrix Tools\\UPD.exe\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.modulePath);
    Reseed(NeedsChange());
    Start([&](ProgramRun& r) { r.system.modulePath = c.modulePath; });
    EXPECT_EQ(RunEntry(c.exeName), std::string(c.entry));
    EXPECT_TRUE(Registry().KeyExists(kHkeyCurrentUser,
                                     std::string("Software\\Vantrix_ODD\\") + c.exeName));
    machine_.Restart();
  }
}

// A resume entry whose removal failed on the start that finished the update
// would start the program at every logon: with no cycle left to resume, a
// start that finds no target to update removes it.
TEST_P(RoadsTest, AResumeEntryWithNothingToResumeGoesWhenNoTargetIsFound) {
  Registry().PutString(kHkeyCurrentUser, kRunKeyPath, kExeName, kModulePath);
  struct Case {
    const char* name;
    const char* revision;  // nullptr: no drive at all
    std::string message;
  };
  const Case cases[] = {
      {"current drive", "1A14", AppMessageText(AppMessage::FirmwareCurrent, false)},
      {"no drive", nullptr, NotFoundText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    machine_.TakeOutDrives();
    if (c.revision != nullptr) machine_.AddDrive(DriveWith(c.revision));
    auto run = Start();
    EXPECT_EQ(run->MessageTexts(), std::vector<std::string>{c.message});
    EXPECT_FALSE(RunEntry());
    EXPECT_TRUE(run->dialogs.shown.empty());
    Registry().PutString(kHkeyCurrentUser, kRunKeyPath, kExeName, kModulePath);
  }
}

TEST_P(RoadsTest, AForeignKeyUnderTheCompanyKeyIsKept) {
  Registry().PutString(kHkeyCurrentUser, "Software\\Vantrix_ODD\\OtherTool", "Path", "C:\\OT");
  SettingsRoad();
  EXPECT_EQ(Registry().GetDword(kHkeyCurrentUser, kProfile, "Vantrix_ODD_Add"), 1u);
  Start();
  EXPECT_FALSE(Registry().KeyExists(kHkeyCurrentUser, kProfile));
  EXPECT_EQ(Registry().GetText(kHkeyCurrentUser, "Software\\Vantrix_ODD\\OtherTool", "Path"),
            std::string("C:\\OT"));
  EXPECT_EQ(Hklm(), machineBefore_);
}

TEST_P(RoadsTest, TheCompanyKeyThisProgramMadeGoesWithIt) {
  SettingsRoad();
  EXPECT_EQ(Registry().GetDword(kHkeyCurrentUser, kProfile, "Vantrix_ODD_Add"), 0u);
  Start();
  EXPECT_FALSE(Registry().KeyExists(kHkeyCurrentUser, "Software\\Vantrix_ODD"));
  EXPECT_TRUE(Registry().KeyExists(kHkeyCurrentUser, "Software"));
}

// One setting as the registry holds it.
struct Setting {
  const char* path;
  const char* name;
  std::uint32_t type;
  std::vector<std::uint8_t> unsafe;
  std::vector<std::uint8_t> safe;
};

std::vector<std::uint8_t> Text(const char* text) {
  return std::vector<std::uint8_t>(text, text + std::strlen(text) + 1);
}

TEST_P(RoadsTest, AnEntryThatCannotBeRestoredIsKeptAndRetriedAtTheNextStart) {
  // A machine where exactly two settings need the change.
  Reseed(AlreadySafe());
  const bool nt = IsNt(GetParam());
  const Setting a =
      nt ? Setting{"SYSTEM\\CurrentControlSet\\Services\\Cdrom", "Autorun", reg::kRegDword,
                   {1, 0, 0, 0}, {0, 0, 0, 0}}
         : Setting{"System\\CurrentControlSet\\Services\\Class\\hdc\\0002", "IDEDMADRIVE0",
                   reg::kRegBinary, {1}, {0}};
  const Setting b =
      nt ? Setting{"SYSTEM\\CurrentControlSet\\Services\\atapi\\Parameters\\Device0",
                   "DriverParameter", reg::kRegSz, Text("DmaDetectionLevel = 0x1;"),
                   Text("DmaDetectionLevel = 0x0;")}
         : Setting{"System\\CurrentControlSet\\Services\\Class\\hdc\\0002", "IDEDMADRIVE1",
                   reg::kRegBinary, {1}, {0}};
  Registry().PutValue(kHkeyLocalMachine, a.path, a.name, a.type, a.unsafe);
  Registry().PutValue(kHkeyLocalMachine, b.path, b.name, b.type, b.unsafe);
  machineBefore_ = Hklm();
  auto value = [&](const Setting& s) {
    const std::optional<RegValue> v = Registry().GetValue(kHkeyLocalMachine, s.path, s.name);
    return v ? v->data : std::vector<std::uint8_t>{};
  };

  SettingsRoad();
  ASSERT_EQ(JournalEntries(), 2u);
  EXPECT_EQ(value(a), a.safe);
  EXPECT_EQ(value(b), b.safe);

  // B went away before the resumed start: A is put back, B's entry stays,
  // and so do the per-user keys; the restart follows all the same.
  Registry().RemoveValue(kHkeyLocalMachine, b.path, b.name);
  auto second = Start();
  EXPECT_EQ(value(a), a.unsafe);
  EXPECT_EQ(JournalEntries(), 1u);
  EXPECT_EQ(Registry().GetDword(kHkeyCurrentUser, kProfile, "Changed"), 2u);
  EXPECT_EQ(second->Count("ExitWindowsEx"), 1);
  EXPECT_FALSE(Marker());
  machine_.Restart();

  // B is back at its safe value and A was made safe by hand: started by
  // hand, the program finds nothing to change, hands the window the count
  // and retries B. "Changed" still says 2 although only one entry was left;
  // the empty journal is what lets the per-user keys go.
  Registry().PutValue(kHkeyLocalMachine, a.path, a.name, a.type, a.safe);
  Registry().PutValue(kHkeyLocalMachine, b.path, b.name, b.type, b.safe);
  auto third = Start();
  EXPECT_EQ(Shown(*third),
            (std::vector<std::string>{"agreement", "notice warning", "update window"}));
  EXPECT_NE(third->dialogs.shown[2].settingsChanged, 0);
  EXPECT_EQ(value(b), b.unsafe);
  EXPECT_EQ(JournalEntries(), 0u);
  EXPECT_FALSE(Registry().KeyExists(kHkeyCurrentUser, "Software\\Vantrix_ODD"));
  EXPECT_EQ(third->Count("ExitWindowsEx"), 1);
  machine_.Restart();

  // Nothing left over: with the settings safe, the next start leaves the
  // window with nothing to restore and needs no restart.
  Registry().PutValue(kHkeyLocalMachine, b.path, b.name, b.type, b.safe);
  auto fourth = Start();
  EXPECT_EQ(fourth->dialogs.shown.back().settingsChanged, 0);
  EXPECT_EQ(fourth->Count("ExitWindowsEx"), 0);
}

TEST_P(RoadsTest, ARefusedRestartLeavesTheStateForTheNextStart) {
  auto first = Start([](ProgramRun& r) {
    r.system.exitWindowsResult = 0;
    r.system.lookupPrivilegeResult = 0;
  });
  EXPECT_EQ(first->system.rebootsRequested, 0);
  EXPECT_TRUE(Marker());
  EXPECT_EQ(RunEntry(), std::string(kModulePath));
  // The user logs on again by hand: the Run key starts the resumed road.
  machine_.Restart();
  auto second = Start();
  EXPECT_EQ(Shown(*second), (std::vector<std::string>{"notice warning", "update window"}));
  EXPECT_EQ(Hklm(), machineBefore_);
}

// The drive after a download of the carried firmware.
void ExpectFlashed(const sim::VirtualDrive& drive) {
  EXPECT_EQ(drive.FlashCount(), 1u);
  EXPECT_STREQ(drive.Revision(), "1A14");
}

TEST_P(RoadsTest, AnOldDriveIsUpdatedOverTwoStartsAndIsCurrentAfterwards) {
  SettingsRoad();
  auto second = Start([](ProgramRun& r) { r.OpenPresenterWindow(); });
  const WindowOutcome& window = second->window;
  ExpectFlashed(*machine_.Drives()[0]);
  EXPECT_EQ(window.notices, (std::vector<NoticeKind>{NoticeKind::Start, NoticeKind::End}));
  EXPECT_TRUE(window.messages.empty());
  EXPECT_EQ(window.statusText, "Update Complete.");
  EXPECT_EQ(window.updateResult, 1);
  EXPECT_EQ(Hklm(), machineBefore_);
  EXPECT_FALSE(Registry().KeyExists(kHkeyCurrentUser, "Software\\Vantrix_ODD"));
  EXPECT_EQ(second->Count("ExitWindowsEx 2 0"), 1);
  // Settings are put back only after the window, and so after the worker, ended.
  EXPECT_LT(second->Find("Dialog update window"), second->Find("Reg SetValue"));
  machine_.Restart();

  const std::string registryBefore = Registry().DumpAll();
  StartThatEndsTheCycle();
  EXPECT_EQ(Registry().DumpAll(), registryBefore);
}

TEST_P(RoadsTest, ASystemThatNeedsNoChangeIsUpdatedWithoutARestart) {
  Reseed(AlreadySafe());
  auto run = Start([](ProgramRun& r) { r.OpenPresenterWindow(); });
  const WindowOutcome& window = run->window;
  ExpectFlashed(*machine_.Drives()[0]);
  EXPECT_EQ(window.updateResult, 2);
  EXPECT_EQ(run->Count("ExitWindowsEx"), 0);
  EXPECT_EQ(Hklm(), machineBefore_);
}

TEST_P(RoadsTest, OfTwoDrivesTheUserUpdatesTheOneTheSearchFound) {
  Reseed(AlreadySafe());
  machine_.TakeOutDrives();
  machine_.AddDrive(DriveWith("1A14"));
  machine_.AddDrive(DriveWith("1A12"));
  auto run = Start([](ProgramRun& r) {
    WindowScript script;
    script.selectDrive = 1;
    r.OpenPresenterWindow(script);
  });
  ASSERT_EQ(run->window.listItems.size(), 2u);
  EXPECT_EQ(machine_.Drives()[0]->FlashCount(), 0u);
  ExpectFlashed(*machine_.Drives()[1]);
}

TEST_P(RoadsTest, AFailedUpdateOnAResumedStartStillRestoresAndRestarts) {
  SettingsRoad();
  // The drive refuses the first prepare page of the download.
  machine_.Drives()[0]->InjectFault(
      sim::Fault::Check(kSendDiagnostic, 0x05, 0x26, 0x00, sim::kFaultAlways).OnFunction(0xF0));
  auto second = Start([](ProgramRun& r) { r.OpenPresenterWindow(); });
  const WindowOutcome& window = second->window;
  EXPECT_EQ(machine_.Drives()[0]->FlashCount(), 0u);
  EXPECT_EQ(window.messages, std::vector<std::string>{"Update Failed."});
  EXPECT_EQ(window.updateResult, 1);  // the cancel notice: restore and restart
  EXPECT_EQ(Hklm(), machineBefore_);
  EXPECT_EQ(second->Count("ExitWindowsEx 2 0"), 1);
}

// The state a power cut leaves when it comes right after the settings were
// changed and journalled, before "Changed", the resume entry and the marker
// were written.
TEST_P(RoadsTest, SettingsJournalledBeforeACutAreRestoredThoughChangedWasNeverWritten) {
  SettingsRoad();
  const std::size_t entries = JournalEntries();
  ASSERT_GT(entries, 0u);
  Registry().RemoveValue(kHkeyCurrentUser, kProfile, "Changed");
  Registry().RemoveValue(kHkeyCurrentUser, kRunKeyPath, kExeName);
  Registry().RemoveKey(kHkeyLocalMachine, kRestartMarkerPath);
  // Started by hand: nothing is left to change, so the update road runs,
  // and it must know of the entries to put them back.
  auto run = Start();
  EXPECT_EQ(Shown(*run), (std::vector<std::string>{"agreement", "notice warning", "update window"}));
  EXPECT_EQ(run->dialogs.shown[2].settingsChanged, static_cast<int>(entries));
  EXPECT_EQ(Hklm(), machineBefore_);
  EXPECT_EQ(JournalEntries(), 0u);
  EXPECT_EQ(run->Count("ExitWindowsEx 2 0"), 1);
}

// A cycle cut short after the drive took the new firmware, or whose drive is
// gone at the resumed start: no road would ever restore its settings, so the
// start that finds no target does, without a restart, and removes the resume
// entry too: nothing is left to resume.
TEST_P(RoadsTest, WithoutATargetTheSettingsOfAnUnfinishedCycleAreRestored) {
  struct Case {
    const char* name;
    const char* revision;  // nullptr: the drive is gone
    bool resumeEntryLeft;  // cut before the resumed start removed it
    std::string message;
  };
  const Case cases[] = {
      {"drive updated, restore cut short", "1A14", false,
       AppMessageText(AppMessage::FirmwareCurrent, false)},
      {"drive gone at the resumed start", nullptr, true, NotFoundText()},
      {"another vendor's drive only", nullptr, true, NotFoundText()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reseed(NeedsChange());
    machine_.TakeOutDrives();
    machine_.AddDrive(DriveWith("1A12"));
    SettingsRoad();
    ASSERT_GT(JournalEntries(), 0u);
    machine_.TakeOutDrives();
    if (c.revision != nullptr) machine_.AddDrive(DriveWith(c.revision));
    if (std::string(c.name) == "another vendor's drive only") {
      machine_.AddDrive(DriveWith("1A12", "OTHERCO "));
    }
    if (!c.resumeEntryLeft) Registry().RemoveValue(kHkeyCurrentUser, kRunKeyPath, kExeName);
    StartThatEndsTheCycle(c.message);
    machine_.Restart();
  }
}

// The drive of the model is there after the settings restart but gives no
// usable answer this once: the journal, the changed settings and the resume
// entry stay, so that the next logon goes straight to the update, with no
// second settings restart.
// The scan's INQUIRY answers, the check's does not.
sim::Fault InquiryOfTheCheckRefused() {
  sim::Fault fault = sim::Fault::Check(kInquiry, 0x05, 0x24, 0x00, kAttemptsPerCommand);
  fault.skip = 1;
  return fault;
}

TEST_P(RoadsTest, AModelDriveThatFailsAtTheResumedStartKeepsTheCycleForTheNextLogon) {
  struct Case {
    const char* name;
    sim::Fault fault;
  };
  const Case cases[] = {
      {"identity query refused once",
       sim::Fault::Check(kSendDiagnostic, 0x05, 0x26, 0x00, kAttemptsPerCommand)},
      {"identity query refused at every try",
       sim::Fault::Check(kSendDiagnostic, 0x05, 0x26, 0x00, 2 * kAttemptsPerCommand)},
      {"identity reply refused once",
       sim::Fault::Check(kReceiveDiagnostic, 0x05, 0x24, 0x00, kAttemptsPerCommand)},
      {"INQUIRY of the check refused once", InquiryOfTheCheckRefused()},
      {"restless", sim::Fault::UnitAttention(kRead10, sim::kFaultAlways, 0x29)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reseed(NeedsChange());
    machine_.TakeOutDrives();
    machine_.AddDrive(DriveWith("1A12"));
    SettingsRoad();
    // The start removes the restart marker before its search; the settings stay.
    std::string changed = Hklm();
    const std::size_t marker = changed.find("\\VANTRIX_ODD_VOVARE]\n\n");
    ASSERT_NE(marker, std::string::npos);
    const std::size_t markerStart = changed.rfind('[', marker);
    changed.erase(markerStart, marker + std::strlen("\\VANTRIX_ODD_VOVARE]\n\n") - markerStart);
    const std::string profile = Registry().Dump(kHkeyCurrentUser, kProfile);
    machine_.Drives()[0]->InjectFault(c.fault);
    auto failed = Start();
    EXPECT_EQ(failed->MessageTexts(), std::vector<std::string>{NotFoundText()});
    EXPECT_EQ(failed->Count("ExitWindowsEx"), 0);
    EXPECT_EQ(Hklm(), changed);
    EXPECT_EQ(Registry().Dump(kHkeyCurrentUser, kProfile), profile);
    EXPECT_EQ(RunEntry(), std::string(kModulePath));
    machine_.Restart();

    // The next logon: the drive answers, the update road runs at once.
    machine_.Drives()[0]->ClearFaults();
    auto next = Start();
    EXPECT_EQ(Shown(*next), (std::vector<std::string>{"notice warning", "update window"}));
    EXPECT_EQ(next->Count("ExitWindowsEx"), 1);
    EXPECT_EQ(Hklm(), machineBefore_);
    EXPECT_FALSE(RunEntry());
    machine_.Restart();
  }
}

// A drive of the model whose answer is definite (another firmware line, a
// tag of no carried entry, a revision outside the carried range) would give
// the same answer at every later start: the cycle ends as it does when no
// drive of the model is there, with the settings back, the per-user keys and
// the resume entry gone and no restart.
TEST_P(RoadsTest, ADefiniteAnswerEndsTheCycle) {
  struct Case {
    const char* name;
    const char* revision;
    const char* tag;
  };
  const Case cases[] = {
      {"another firmware line", "2A14", "pm"},
      {"line 1 but not 1A", "1B14", "pm"},
      {"a tag of no carried entry", "1A12", "zz"},
      {"a revision outside the carried range", "1A-2", "pm"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshSettingsRoad();
    machine_.TakeOutDrives();
    machine_.AddDrive(DriveWith(c.revision, "VANTRIX ", c.tag));
    StartThatEndsTheCycle(NotFoundText());
    machine_.Restart();
  }
}

// The same on a machine with two drives of the model, the first updated (or
// current) and the second answering definitely: the state a cut right after
// the finish page leaves ends at the next start, and a write-back that
// failed there is retried at the start after it.
TEST_P(RoadsTest, BesideADefiniteAnswerACurrentDriveEndsTheCycle) {
  struct Case {
    const char* name;
    const char* revision;
    const char* tag;
    bool writeBackFails;
  };
  const Case cases[] = {
      {"another firmware line", "2A14", "pm", false},
      {"a tag of no carried entry", "1A12", "zz", false},
      {"another firmware line, a write-back failing once", "2A14", "pm", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshSettingsRoad();
    // Cut right after the finish page: the first drive took the firmware,
    // nothing was restored, the resume entry was already gone.
    Registry().RemoveValue(kHkeyCurrentUser, kRunKeyPath, kExeName);
    machine_.TakeOutDrives();
    machine_.AddDrive(DriveWith("1A14"));
    machine_.AddDrive(DriveWith(c.revision, "VANTRIX ", c.tag));
    if (c.writeBackFails) {
      const std::optional<std::string> setting = Registry().GetText(
          kHkeyCurrentUser, std::string(kProfile) + "\\Change\\  1", "SubKey_Name");
      ASSERT_TRUE(setting);
      Registry().FailOnPath(RegCall::SetValueEx, kHkeyLocalMachine, *setting, err::kAccessDenied);
      auto failing = Start();
      EXPECT_EQ(failing->MessageTexts(), std::vector<std::string>{CurrentText()});
      EXPECT_EQ(failing->Count("ExitWindowsEx"), 0);
      EXPECT_GT(JournalEntries(), 0u);
      EXPECT_TRUE(Registry().KeyExists(kHkeyCurrentUser, kProfile));
      machine_.Restart();
      Registry().ClearFaults();
    }
    StartThatEndsTheCycle(CurrentText());
    machine_.Restart();
    // And it stays ended: the next logon starts nothing.
    auto later = Start();
    EXPECT_EQ(later->MessageTexts(), std::vector<std::string>{CurrentText()});
    EXPECT_EQ(Hklm(), machineBefore_);
    machine_.Restart();
  }
}

// The profile is what tells the user who ran the settings road from another
// one: a restart marker left without it would send every later start away.
// When the marker cannot be deleted, the profile stays with it and the next
// start, once the delete works, ends the cycle.
TEST_P(RoadsTest, AMarkerThatCannotBeDeletedKeepsTheProfileUntilItGoes) {
  SettingsRoad();
  Registry().FailOnPath(RegCall::DeleteKey, kHkeyLocalMachine, kRestartMarkerPath,
                        err::kAccessDenied);
  auto resumed = Start([](ProgramRun& r) { r.OpenPresenterWindow(); });
  ExpectFlashed(*machine_.Drives()[0]);
  EXPECT_EQ(resumed->Count("ExitWindowsEx"), 1);
  EXPECT_TRUE(Marker());
  EXPECT_TRUE(Registry().KeyExists(kHkeyCurrentUser, kProfile));
  machine_.Restart();

  Registry().ClearFaults();
  StartThatEndsTheCycle();
}

// A removal of the per-user keys cut short at its last step leaves the
// profile key empty; the next start removes it, and only it: what else lies
// under the company key is not this program's to judge.
TEST_P(RoadsTest, AnEmptyProfileKeyLeftByAnInterruptedRemovalGoesAtTheNextStart) {
  Registry().PutKey(kHkeyCurrentUser, kProfile);
  Registry().PutString(kHkeyCurrentUser, "Software\\Vantrix_ODD\\OtherTool", "Path", "C:\\OT");
  machine_.TakeOutDrives();
  machine_.AddDrive(DriveWith("1A14"));
  auto run = Start();
  EXPECT_EQ(run->MessageTexts(),
            std::vector<std::string>{AppMessageText(AppMessage::FirmwareCurrent, false)});
  EXPECT_FALSE(Registry().KeyExists(kHkeyCurrentUser, kProfile));
  EXPECT_EQ(Registry().GetText(kHkeyCurrentUser, "Software\\Vantrix_ODD\\OtherTool", "Path"),
            std::string("C:\\OT"));
  EXPECT_EQ(Hklm(), machineBefore_);
}

// A write-back that fails keeps its entry: the setting's old value is never
// lost, the per-user keys stay, and no start restarts the computer for it on
// its own; the start after the update restores it without a restart.
TEST_P(RoadsTest, AFailedWriteBackKeepsItsEntryAndTheNextStartRestoresIt) {
  SettingsRoad();
  const std::size_t entries = JournalEntries();
  const std::optional<std::string> setting = Registry().GetText(
      kHkeyCurrentUser, std::string(kProfile) + "\\Change\\  1", "SubKey_Name");
  ASSERT_TRUE(setting);
  Registry().FailOnPath(RegCall::SetValueEx, kHkeyLocalMachine, *setting, err::kAccessDenied);
  auto second = Start([](ProgramRun& r) { r.OpenPresenterWindow(); });
  ExpectFlashed(*machine_.Drives()[0]);
  EXPECT_EQ(second->Count("ExitWindowsEx"), 1);
  const std::size_t kept = JournalEntries();
  EXPECT_GT(kept, 0u);
  EXPECT_LT(kept, entries);
  EXPECT_NE(Hklm(), machineBefore_);
  EXPECT_TRUE(Registry().KeyExists(kHkeyCurrentUser, kProfile));
  machine_.Restart();

  // The write works again. The next start (by hand) finds the drive
  // current and ends the cycle.
  Registry().ClearFaults();
  StartThatEndsTheCycle();
}

// The restart marker names no user: the profile does, so the marker reaches
// the disk only after it. Here every journal write fails, so the road flushes
// nothing of the user's hive on its own; the system's lazy writer puts the
// machine's hive on disk and then the power goes. The next start must not
// find a marker without the profile, which would send its user away for ever.
TEST_P(RoadsTest, TheMarkerReachesTheDiskOnlyAfterTheProfileThatNamesItsUser) {
  Registry().SetLazyFlush(true);
  Registry().FailOnPath(RegCall::SetValueEx, kHkeyCurrentUser, std::string(kProfile) + "\\Change",
                        err::kAccessDenied);
  auto first = Start();
  EXPECT_EQ(first->Count("ExitWindowsEx"), 1);
  Registry().LazyWrite(kHkeyLocalMachine, kRestartMarkerPath);
  Registry().PowerCut();
  Registry().ClearFaults();
  EXPECT_TRUE(Registry().KeyExists(kHkeyCurrentUser, kProfile));

  auto next = Start();
  EXPECT_EQ(next->MessageTexts(), std::vector<std::string>{});
  EXPECT_EQ(next->Count("ExitWindowsEx"), 1);  // the settings road, this time with its journal
  EXPECT_GT(JournalEntries(), 0u);
  EXPECT_TRUE(Marker());
}

// Only an empty journal ends a cycle. With "Changed" gone, the count of the
// entries read once in vain and one write-back failing, the restore keeps
// that entry while the count says 0: the per-user keys must stay with it,
// and the next start restores the setting.
TEST_P(RoadsTest, ACountOfZeroBesideAKeptEntryDoesNotEndTheCycle) {
  SettingsRoad();
  Registry().RemoveValue(kHkeyCurrentUser, kProfile, "Changed");
  Registry().RemoveValue(kHkeyCurrentUser, kRunKeyPath, kExeName);
  machine_.TakeOutDrives();
  machine_.AddDrive(DriveWith("1A14"));  // the cycle was cut after the flash
  const std::optional<std::string> setting = Registry().GetText(
      kHkeyCurrentUser, std::string(kProfile) + "\\Change\\  1", "SubKey_Name");
  ASSERT_TRUE(setting);
  Registry().FailNthCall(RegCall::QueryInfoKey, 1, err::kAccessDenied);
  Registry().FailOnPath(RegCall::SetValueEx, kHkeyLocalMachine, *setting, err::kAccessDenied);
  auto failing = Start();
  EXPECT_EQ(failing->Count("ExitWindowsEx"), 0);
  EXPECT_GT(JournalEntries(), 0u);
  EXPECT_TRUE(Registry().KeyExists(kHkeyCurrentUser, kProfile));
  machine_.Restart();

  Registry().ClearFaults();
  StartThatEndsTheCycle();
}

// The machine whose settings are all safe but one is a machine like any
// other: its cycle ends with the setting back and every per-user key gone.
TEST_P(RoadsTest, ACycleOnAMachineWithOneUnsafeSettingRemovesItsKeys) {
  Reseed(AlreadySafe());
  if (GetParam() == Platform::Win98) {
    Registry().PutValue(kHkeyLocalMachine, "System\\CurrentControlSet\\Services\\Class\\hdc\\0000",
                        "IDEDMADRIVE0", reg::kRegBinary, {0x01});
  } else {
    Registry().PutDword(kHkeyLocalMachine, "SYSTEM\\CurrentControlSet\\Services\\Cdrom", "Autorun", 1);
  }
  machineBefore_ = Hklm();
  const std::string userBefore = Registry().Dump(kHkeyCurrentUser);
  SettingsRoad();
  auto resumed = Start([](ProgramRun& r) { r.OpenPresenterWindow(); });
  ExpectFlashed(*machine_.Drives()[0]);
  EXPECT_EQ(resumed->Count("ExitWindowsEx"), 1);
  EXPECT_EQ(Hklm(), machineBefore_);
  EXPECT_EQ(Registry().Dump(kHkeyCurrentUser), userBefore);
}

// A cut between an entry's values left an entry that changed nothing: the
// update road removes it with the others, and the start after that needs no
// restart.
TEST_P(RoadsTest, AHalfWrittenEntryDoesNotKeepTheCycleGoing) {
  SettingsRoad();
  const std::string entry = std::string(kProfile) + "\\Change\\" + "999";
  Registry().PutString(kHkeyCurrentUser, entry, "SubKey_Name",
                       "SYSTEM\\CurrentControlSet\\Services\\Cdrom");
  auto second = Start();
  EXPECT_EQ(second->Count("ExitWindowsEx"), 1);
  EXPECT_EQ(JournalEntries(), 0u);
  EXPECT_FALSE(Registry().KeyExists(kHkeyCurrentUser, "Software\\Vantrix_ODD"));
  machine_.Restart();
  Reseed(AlreadySafe());
  auto third = Start();
  EXPECT_EQ(third->dialogs.shown.back().settingsChanged, 0);
  EXPECT_EQ(third->Count("ExitWindowsEx"), 0);
}

// Who made the company key is known only from the record the settings road
// writes. A profile without it (its write failed) cannot tell, so the
// company key is kept: here it was another program's, empty, before the
// first start.
TEST_P(RoadsTest, WithoutTheRecordTheCompanyKeyIsKept) {
  Registry().PutKey(kHkeyCurrentUser, sim::kCompanyPath);
  SettingsRoad();
  ASSERT_TRUE(Registry().RemoveValue(kHkeyCurrentUser, kProfile, "Vantrix_ODD_Add"));
  auto resumed = Start([](ProgramRun& r) { r.OpenPresenterWindow(); });
  ExpectFlashed(*machine_.Drives()[0]);
  EXPECT_EQ(Hklm(), machineBefore_);
  EXPECT_FALSE(Registry().KeyExists(kHkeyCurrentUser, kProfile));
  EXPECT_TRUE(Registry().KeyExists(kHkeyCurrentUser, sim::kCompanyPath));
}

// The company key the first start made is removed at the end only when it is
// empty: another program may have put its key or a value there meanwhile.
TEST_P(RoadsTest, TheCompanyKeyGoesOnlyWhenNothingElseIsInIt) {
  struct Case {
    const char* name;
    std::function<void(MemoryRegistry&)> meanwhile;
    bool companyKeyStays;
  };
  const Case cases[] = {
      {"nothing else", [](MemoryRegistry&) {}, false},
      {"another program's key",
       [](MemoryRegistry& r) { r.PutString(kHkeyCurrentUser, "Software\\Vantrix_ODD\\OtherTool", "Path", "C:\\OT"); },
       true},
      {"another program's value",
       [](MemoryRegistry& r) { r.PutString(kHkeyCurrentUser, "Software\\Vantrix_ODD", "Installed", "1"); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Reseed(NeedsChange());
    SettingsRoad();
    EXPECT_EQ(Registry().GetDword(kHkeyCurrentUser, kProfile, "Vantrix_ODD_Add"), 0u);
    c.meanwhile(Registry());
    const std::string others = Registry().Dump(kHkeyCurrentUser, "Software\\Vantrix_ODD\\OtherTool");
    Start();
    EXPECT_FALSE(Registry().KeyExists(kHkeyCurrentUser, kProfile));
    EXPECT_EQ(Registry().KeyExists(kHkeyCurrentUser, "Software\\Vantrix_ODD"), c.companyKeyStays);
    EXPECT_EQ(Registry().Dump(kHkeyCurrentUser, "Software\\Vantrix_ODD\\OtherTool"), others);
    if (std::string(c.name) == "another program's value") {
      EXPECT_EQ(Registry().GetText(kHkeyCurrentUser, "Software\\Vantrix_ODD", "Installed"),
                std::string("1"));
    }
    EXPECT_EQ(Hklm(), machineBefore_);
    machine_.Restart();
  }
}

INSTANTIATE_TEST_SUITE_P(BothPlatforms, RoadsTest,
                         ::testing::Values(Platform::Win98, Platform::WinXp),
                         [](const ::testing::TestParamInfo<Platform>& info) {
                           return info.param == Platform::Win98 ? std::string("Win98")
                                                                : std::string("WinXp");
                         });

}  // namespace
}  // namespace fwu::test

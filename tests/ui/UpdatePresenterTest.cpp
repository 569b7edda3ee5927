// The main update window's behaviour, driven event by event against virtual
// drives behind the pass-through transport of an XP system (sim/DriveRig.h),
// on letters each test chooses: the scan and the selection
// check, Start Update with its failure paths, the progress timer with the
// give-up, closing, the Japanese texts, and the wait for a worker that may
// still be writing when the window closes.
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include <algorithm>

#include "drive/DriveBus.h"
#include "sim/DriveRig.h"
#include "sim/HostThreadApi.h"
#include "sim/RecordingSleeper.h"
#include "sim/RecordingView.h"
#include "sim/ScriptedSystem.h"
#include "sim/VirtualDrive.h"
#include "tests/ui/ScriptedThreadApi.h"
#include "ui/presenter/ShutdownGuard.h"
#include "ui/presenter/UiTexts.h"
#include "ui/presenter/UpdatePresenter.h"
#include "ui/res/resource.h"
#include "update/DownloadWorker.h"

namespace fwu::ui {
namespace {

using sim::RecordingView;
using test::ScriptedThreadApi;

// The code page given to the presenter picks the language of its texts: 932 brings the Japanese
// ones, 1252 the English ones.
constexpr int kEnglish = 1252;
constexpr int kJapanese = 932;

class UpdateWindowTest : public ::testing::Test {
 protected:

  sim::VirtualDrive& AddDrive(char letter, const char* revision = "1A12",
                              const char* tag = "pm") {
    sim::DriveConfig config = sim::DriveWith(revision, "VANTRIX ", tag);
    config.powerOnAttentions = 0;
    drives.push_back(std::make_unique<sim::VirtualDrive>(config));
    rig.Attach(*drives.back(), letter);
    return *drives.back();
  }

  void Open(int codePage = kEnglish, int settingsChanged = 0) {
    presenter = std::make_unique<UpdatePresenter>(view, rig.Bus(), CarriedPackage(), threads,
                                                  sleeper, codePage, settingsChanged);
    presenter->OnInit();
  }

  void Tick(int count = 1) {
    for (int i = 0; i < count; ++i) presenter->OnTimer(kProgressTimerId);
  }

  // Start Update on a window whose first drive needs the update.
  void OpenAndStart(int codePage = kEnglish, int settingsChanged = 0) {
    // A failed ASSERT in this helper leaves only the helper, not the test that called it, so the
    // test's own checks still run afterwards.
    AddDrive('E');
    Open(codePage, settingsChanged);
    ASSERT_TRUE(view.enabled[IDB_START_UPDATE]);
    presenter->OnStartUpdate();
    ASSERT_TRUE(presenter->Updating());
  }

  // The failed state of the state table.
  void ExpectFailedState() {
    EXPECT_FALSE(presenter->Updating());
    EXPECT_EQ(view.Status(), "Update Failed.");
    EXPECT_EQ(view.Progress(), 0);
    EXPECT_FALSE(view.enabled[IDB_START_UPDATE]);
    EXPECT_TRUE(view.enabled[IDB_CLOSE_WINDOW]);
    EXPECT_FALSE(view.enabled[IDC_DRIVE_LIST]);
    EXPECT_FALSE(view.TimerOn(kProgressTimerId));
    EXPECT_FALSE(view.busy);
    // Guards the call of back() below, which must not be made on an empty list.
    ASSERT_FALSE(view.messages.empty());
    EXPECT_EQ(view.messages.back(), "Update Failed.");
    EXPECT_FALSE(view.ended.has_value());
  }

  std::vector<std::unique_ptr<sim::VirtualDrive>> drives;
  // Windows XP, so the bus sends on the pass-through transport.
  sim::ScriptedSystem system;
  sim::DriveRig rig{system};
  RecordingView view;
  ScriptedThreadApi threads;
  sim::RecordingSleeper sleeper;
  std::unique_ptr<UpdatePresenter> presenter;
};

TEST_F(UpdateWindowTest, InitialisationListsTheDrivesAndReadiesTheOneThatNeedsTheUpdate) {
  AddDrive('E', "1A12");
  AddDrive('F', "1A15");
  Open();

  EXPECT_EQ(view.title, "Firmware Update Utility Ver.5.2.0 for  OPTIC-RW QK-4410");
  EXPECT_EQ(view.menuTexts[IDM_ABOUT], "About");
  EXPECT_EQ(view.texts[IDT_DRIVE_LABEL], "CD-Drive");
  EXPECT_EQ(view.progressLow, 0);
  EXPECT_EQ(view.progressHigh, 100);
  EXPECT_EQ(view.Progress(), 0);
  // Address prefix, vendor and product: 29 characters, the revision cut off.
  ASSERT_EQ(view.list.size(), 2u);
  EXPECT_EQ(view.list[0], "E:   VANTRIX OPTIC-RW QK-4410");
  EXPECT_EQ(view.list[1], "F:   VANTRIX OPTIC-RW QK-4410");
  EXPECT_EQ(view.selection, 0);
  // "Scan Complete." is shown and then replaced by the check's texts.
  const std::vector<std::string> statuses = {"Scan Complete.", "Not Support.", " "};
  // The check first puts up "Not Support." and replaces it once the verdict is known. For a drive
  // that needs the update the replacement is a single space, not an empty text.
  EXPECT_EQ(view.statusHistory, statuses);
  EXPECT_EQ(view.texts[IDE_CURRENT_VERSION], "1A12");
  EXPECT_EQ(view.texts[IDE_UPDATE_VERSION], "1A14");
  EXPECT_TRUE(view.enabled[IDB_START_UPDATE]);
  EXPECT_TRUE(view.enabled[IDB_CLOSE_WINDOW]);
  EXPECT_EQ(view.beeps, 0);
  EXPECT_FALSE(view.busy);
  EXPECT_FALSE(presenter->ClosingAllowed());
}

TEST_F(UpdateWindowTest, NoSupportedDriveLeavesTheListEmptyAndBeeps) {
  Open();
  EXPECT_TRUE(view.list.empty());
  EXPECT_EQ(view.Status(), "Not Support.");
  EXPECT_FALSE(view.enabled[IDB_START_UPDATE]);
  EXPECT_EQ(view.beeps, 1);
  // No thread may be created just by opening the window.
  EXPECT_EQ(threads.creates, 0);
}

// The not-ready and ready states: only UpdateNeeded enables Start Update.
TEST_F(UpdateWindowTest, EachVerdictShowsItsTextAndOnlyUpdateNeededEnablesStart) {
  struct Case {
    const char* revision;
    const char* tag;
    const char* status;
    bool startEnabled;
    const char* updateVersion;
  };
  // The update version is shown when the carried package fits the drive, even if the drive is
  // already newer (1A15 against 1A14). For an unknown revision line or tag the field is emptied.
  const Case cases[] = {
      {"1A12", "pm", " ", true, "1A14"},
      {"1A15", "pm", "Unnecessary Firmware Update Drive.", false, "1A14"},
      {"1B12", "pm", "Not support firmware.", false, ""},
      {"1A12", "PM", "Not Support.", false, ""},
  };
  // One drive per letter; the selection moves through them.
  char letter = 'E';
  for (const Case& c : cases) AddDrive(letter++, c.revision, c.tag);
  Open();
  // Goes from the last row to the first because the window opens with row 0 selected. Each step is
  // then a real change, and the last one shows that Start Update comes back after three drives
  // that disabled it.
  for (int i = static_cast<int>(std::size(cases)) - 1; i >= 0; --i) {
    SCOPED_TRACE(cases[i].revision + std::string(" ") + cases[i].tag);
    // The user's choice is made in the view first and announced second, as the presenter reads the
    // selection from the view.
    view.selection = i;
    presenter->OnSelectionChanged();
    EXPECT_EQ(view.Status(), cases[i].status);
    EXPECT_EQ(view.enabled[IDB_START_UPDATE], cases[i].startEnabled);
    EXPECT_EQ(view.texts[IDE_CURRENT_VERSION], cases[i].revision);
    EXPECT_EQ(view.texts[IDE_UPDATE_VERSION], cases[i].updateVersion);
  }
  // A drive that answers but does not qualify is no reason to beep, unlike a failed inquiry or an
  // empty list.
  EXPECT_EQ(view.beeps, 0);
}

TEST_F(UpdateWindowTest, SelectingACurrentDriveAfterOneThatNeedsTheUpdateDisablesStart) {
  AddDrive('E', "1A12");
  AddDrive('F', "1A14");
  Open();
  ASSERT_TRUE(view.enabled[IDB_START_UPDATE]);
  view.selection = 1;
  presenter->OnSelectionChanged();
  EXPECT_FALSE(view.enabled[IDB_START_UPDATE]);
  EXPECT_EQ(view.Status(), "Unnecessary Firmware Update Drive.");
  view.selection = 0;
  presenter->OnSelectionChanged();
  EXPECT_TRUE(view.enabled[IDB_START_UPDATE]);
}

TEST_F(UpdateWindowTest, AFailedInquiryBeepsAndDisablesStartAgain) {
  // Added before E on purpose: the list follows the drive letters, not the order of attachment, so
  // this drive ends up at index 1.
  sim::VirtualDrive& second = AddDrive('F', "1A12");
  AddDrive('E', "1A12");
  Open();
  ASSERT_TRUE(view.enabled[IDB_START_UPDATE]);
  // Set after Open so that the scan can still list the drive. 0x12 is the SCSI INQUIRY command,
  // and the fault makes it end with sense key 4 and code 44/00 each time.
  second.InjectFault(sim::Fault::Check(0x12, 0x04, 0x44, 0x00, sim::kFaultAlways));
  view.selection = 1;
  presenter->OnSelectionChanged();
  EXPECT_EQ(view.beeps, 1);
  EXPECT_EQ(view.Status(), "Not Support.");
  EXPECT_FALSE(view.enabled[IDB_START_UPDATE]);
  EXPECT_EQ(view.texts[IDE_UPDATE_VERSION], "");
  EXPECT_TRUE(view.messages.empty());  // the check's failures are never shown
}

TEST_F(UpdateWindowTest, StartUpdateHandsTheWorkerItsParameterAndStartsTheTimer) {
  OpenAndStart();
  EXPECT_EQ(presenter->UpdateResult(), UpdateResult::RestoreAndRestart);
  EXPECT_EQ(view.NoticeCount(NoticeKind::Start), 1);
  EXPECT_EQ(threads.creates, 1);
  EXPECT_EQ(threads.createdEntry, &DownloadWorkerEntry);
  ASSERT_NE(threads.createdParameter, nullptr);
  const WorkerParameter& input = *static_cast<const WorkerParameter*>(threads.createdParameter);
  EXPECT_EQ(input.drive.address.driveLetter, 'E');
  EXPECT_EQ(input.drive.address.slot, 0);
  EXPECT_EQ(input.entry, 0);
  EXPECT_EQ(input.bus, &rig.Bus());
  EXPECT_EQ(input.package, &CarriedPackage());
  EXPECT_EQ(input.sleeper, &sleeper);
  EXPECT_EQ(threads.duplicatedFrom, ScriptedThreadApi::kThread);
  EXPECT_EQ(threads.resumedHandles.size(), 1u);
  EXPECT_EQ(view.timers[kProgressTimerId], 3000u);
  EXPECT_EQ(view.Status(), "Now Updating...");
  EXPECT_EQ(view.Progress(), 2);
  EXPECT_EQ(presenter->TickCount(), 1);
  EXPECT_TRUE(view.busy);
  EXPECT_FALSE(view.enabled[IDB_START_UPDATE]);
  EXPECT_FALSE(view.enabled[IDB_CLOSE_WINDOW]);
  EXPECT_FALSE(view.enabled[IDC_DRIVE_LIST]);
  EXPECT_TRUE(view.messages.empty());
}

class WorkerSuccessTest : public UpdateWindowTest,
                          public ::testing::WithParamInterface<int> {};

TEST_P(WorkerSuccessTest, AWorkerEndingOnTheTenthTickCompletesTheBarAndClosesTheWindow) {
  const int settingsChanged = GetParam();
  OpenAndStart(kEnglish, settingsChanged);
  // Nine events after the step made by the start: 2 * 10 is 20.
  Tick(9);
  EXPECT_EQ(view.Progress(), 20);
  threads.exitCode = 0;
  Tick();

  // The 0 comes from the initialisation and the first 2 from the start. The tenth event finds the
  // worker ended and goes straight to 100, without a 22 in between.
  const std::vector<int> bar = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 100};
  EXPECT_EQ(view.progress, bar);
  EXPECT_EQ(view.Status(), "Update Complete.");
  EXPECT_EQ(view.NoticeCount(NoticeKind::End), 1);
  EXPECT_EQ(view.ended, 1);
  EXPECT_TRUE(presenter->ClosingAllowed());
  // Success is what brings the result back to Leave, and only where no settings were changed;
  // otherwise they still have to be restored.
  EXPECT_EQ(presenter->UpdateResult(),
            settingsChanged == 0 ? UpdateResult::Leave : UpdateResult::RestoreAndRestart);
  EXPECT_FALSE(view.TimerOn(kProgressTimerId));
  EXPECT_FALSE(presenter->Updating());
  EXPECT_FALSE(view.busy);
  // The exit code is read through the window's own duplicate.
  EXPECT_EQ(threads.exitCodeReads.back(), ScriptedThreadApi::kDuplicate);
}

// One value for each outcome: 0 for unchanged settings and a non-zero count for changed ones.
INSTANTIATE_TEST_SUITE_P(SettingsChanged, WorkerSuccessTest, ::testing::Values(0, 3));

TEST_F(UpdateWindowTest, TheBarStopsAt88AndTheWatchGivesUpAtTheHundredthTick) {
  OpenAndStart();
  // 2 * (43 + 1) is 88, the highest value the bar may reach before the worker has ended.
  Tick(43);
  EXPECT_EQ(view.Progress(), 88);
  Tick(56);  // 99 ticks
  EXPECT_EQ(view.Progress(), 88);
  EXPECT_TRUE(presenter->Updating());
  EXPECT_TRUE(view.messages.empty());

  Tick();  // the 100th
  ExpectFailedState();
  EXPECT_EQ(view.messages.size(), 1u);

  // Later ends of the worker change nothing on the screen.
  const std::size_t progressSets = view.progress.size();
  const std::size_t statusSets = view.statusHistory.size();
  // Looks like a success of the worker, but the watch has already given up and must not report it.
  threads.exitCode = 0;
  Tick(3);
  EXPECT_EQ(view.progress.size(), progressSets);
  EXPECT_EQ(view.statusHistory.size(), statusSets);
  EXPECT_EQ(view.messages.size(), 1u);
  EXPECT_EQ(view.NoticeCount(NoticeKind::End), 0);
  EXPECT_FALSE(view.ended.has_value());
}

TEST_F(UpdateWindowTest, AFailedWorkerLeavesTheFailedStateAndCancelClosesAtOnce) {
  OpenAndStart(kEnglish, 2);
  Tick(4);
  // A non-zero exit code is a failure. The thread has ended by then, so the CANCEL below has
  // nothing to wait for and never sets the wait timer.
  threads.exitCode = 1;
  Tick();
  ExpectFailedState();
  EXPECT_EQ(view.NoticeCount(NoticeKind::End), 0);

  presenter->OnCloseWindowButton();
  EXPECT_EQ(view.ended, 1);
  EXPECT_EQ(presenter->UpdateResult(), UpdateResult::RestoreAndRestart);
  EXPECT_EQ(view.NoticeCount(NoticeKind::Cancel), 1);
  EXPECT_FALSE(view.TimerOn(kWorkerWaitTimerId));
}

TEST_F(UpdateWindowTest, AnUnreadableExitCodeCountsAsRunning) {
  OpenAndStart();
  threads.failExitCode = true;
  Tick(5);
  EXPECT_TRUE(presenter->Updating());
  // Five events after the start: 2 * 6 is 12, so the bar moved on as for a running worker.
  EXPECT_EQ(view.Progress(), 12);
  EXPECT_TRUE(view.messages.empty());
}

// Start Update's failure path, for each step that can fail.
struct StartFailure {
  const char* name;
  void (*arrange)(ScriptedThreadApi& threads, RecordingView& view, sim::VirtualDrive& drive);
  const char* driveError;  // the drive's error text shown first, or null
  bool notSupportShown;
  int threadsCreated;
};

const StartFailure kStartFailures[] = {
    {"InquiryFailsAtTheStart",
     [](ScriptedThreadApi&, RecordingView&, sim::VirtualDrive& drive) {
       drive.InjectFault(sim::Fault::Check(0x12, 0x04, 0x44, 0x00));
     },
     " 44-00 (00)", false, 0},
    {"IdentityReplyWithoutATag",
     [](ScriptedThreadApi&, RecordingView&, sim::VirtualDrive& drive) {
       sim::Fault fault = sim::Fault::Of(sim::FaultKind::ShortTransfer, 0x1C);
       // The reply is cut to no bytes at all. This is not reported as a drive error: the tag is
       // missing, so the message is "Not Support.".
       fault.shortLength = 0;
       drive.InjectFault(fault);
     },
     nullptr, true, 0},
    {"ThreadNotCreated",
     [](ScriptedThreadApi& threads, RecordingView&, sim::VirtualDrive&) {
       threads.failCreate = true;
     },
     nullptr, false, 1},
    {"HandleNotDuplicated",
     [](ScriptedThreadApi& threads, RecordingView&, sim::VirtualDrive&) {
       threads.failDuplicate = true;
     },
     nullptr, false, 1},
    {"ResumeFails",
     [](ScriptedThreadApi& threads, RecordingView&, sim::VirtualDrive&) {
       threads.resumeAnswers = {kResumeFailed};
     },
     nullptr, false, 1},
    {"AnEleventhResumeWouldBeNeeded",
     [](ScriptedThreadApi& threads, RecordingView&, sim::VirtualDrive&) {
       // Resume answers with the suspend count before the call, and 2 means that the thread is
       // still suspended. After these ten answers the api would return 1 and the start would
       // succeed, so the row fails if the presenter tries an eleventh time.
       threads.resumeAnswers.assign(10, 2);
     },
     nullptr, false, 1},
    {"TimerNotSet",
     [](ScriptedThreadApi&, RecordingView& view, sim::VirtualDrive&) { view.failTimer = true; },
     nullptr, false, 1},
};

class StartFailureTest : public UpdateWindowTest,
                         public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailureTest, EndsInTheFailedStateWithItsMessages) {
  const StartFailure& c = GetParam();
  sim::VirtualDrive& drive = AddDrive('E');
  Open();
  c.arrange(threads, view, drive);  // after the selection check
  presenter->OnStartUpdate();

  ExpectFailedState();
  std::vector<std::string> messages;
  if (c.driveError != nullptr) messages.push_back(c.driveError);
  if (c.notSupportShown) messages.push_back("Not Support.");
  messages.push_back("Update Failed.");
  EXPECT_EQ(view.messages, messages);
  EXPECT_EQ(threads.creates, c.threadsCreated);
  EXPECT_EQ(presenter->UpdateResult(), UpdateResult::RestoreAndRestart);
  EXPECT_FALSE(presenter->ClosingAllowed());
  // Start Update stays disabled: a second attempt is not possible.
  presenter->OnStartUpdate();
  EXPECT_EQ(threads.creates, c.threadsCreated);
  presenter.reset();
  EXPECT_TRUE(threads.open.empty()) << "every handle is released with the window";
}

INSTANTIATE_TEST_SUITE_P(Steps, StartFailureTest, ::testing::ValuesIn(kStartFailures),
                         [](const ::testing::TestParamInfo<StartFailure>& info) {
                           return std::string(info.param.name);
                         });

TEST_F(UpdateWindowTest, ResumeIsRepeatedWhileTheSuspendCountStaysAboveOne) {
  AddDrive('E');
  Open();
  // The answers are the suspend counts before each call. With 3 and 2 the thread is still
  // suspended; 1 means it runs now, so the presenter stops after the third call.
  threads.resumeAnswers = {3, 2, 1};
  presenter->OnStartUpdate();
  EXPECT_TRUE(presenter->Updating());
  EXPECT_EQ(threads.resumedHandles.size(), 3u);
}

TEST_F(UpdateWindowTest, EveryCloseRequestShowsTheCancelNoticeWhenSettingsWereChanged) {
  struct Case {
    int settingsChanged;
    int noticesPerRequest;
    UpdateResult updateResult;
  };
  for (const Case c : {Case{0, 0, UpdateResult::Leave}, Case{4, 1, UpdateResult::RestoreAndRestart}}) {
    SCOPED_TRACE(c.settingsChanged);
    // Clears what the first round recorded. The view is assigned to, not replaced, so references
    // to it stay valid.
    view = RecordingView();
    Open(kEnglish, c.settingsChanged);
    for (int request = 1; request <= 3; ++request) {
      presenter->OnCloseRequest();
      EXPECT_EQ(view.NoticeCount(NoticeKind::Cancel), request * c.noticesPerRequest);
      EXPECT_EQ(presenter->UpdateResult(), c.updateResult);
    }
    // A close request never closes the window nor lifts the guard.
    EXPECT_FALSE(view.ended.has_value());
    EXPECT_FALSE(presenter->ClosingAllowed());

    presenter->OnCloseWindowButton();
    EXPECT_EQ(view.ended, 1);
    EXPECT_TRUE(presenter->ClosingAllowed());
    EXPECT_EQ(presenter->UpdateResult(), c.updateResult);
    // Three close requests and the button make four, each with its own notice when settings were
    // changed.
    EXPECT_EQ(view.NoticeCount(NoticeKind::Cancel), 4 * c.noticesPerRequest);
  }
}

// The window takes its shutdown guard from the presenter when it is asked to
// end: on every way out, log-off must pass from that moment on.
enum class WindowEnd { CloseBeforeAnUpdate, UpdateCompletes, CloseOnceTheGivenUpWorkerEnded };

class WindowEndTest : public UpdateWindowTest, public ::testing::WithParamInterface<WindowEnd> {};

TEST_P(WindowEndTest, LiftsTheShutdownGuardBeforeTheWindowEnds) {
  // Stays empty if the window never ends, and an empty optional does not equal false, so a guard
  // that was never asked cannot pass as lifted.
  std::optional<bool> queryEndSessionRefused;
  // Asks the guard at the very moment the window is told to end. A check after the test's last
  // event could not tell whether the guard was lifted before or after.
  view.onEnd = [&] {
    queryEndSessionRefused =
        DecideShutdownMessage(kWmQueryEndSession, 0, presenter->ClosingAllowed()).answered;
  };
  switch (GetParam()) {
    case WindowEnd::CloseBeforeAnUpdate:
      AddDrive('E');
      Open();
      presenter->OnCloseWindowButton();
      break;
    case WindowEnd::UpdateCompletes:
      OpenAndStart();
      threads.exitCode = 0;
      Tick();
      break;
    case WindowEnd::CloseOnceTheGivenUpWorkerEnded:
      OpenAndStart();
      // The hundredth event makes the watch give up while the scripted worker still counts as
      // running, so CANCEL starts the wait instead of closing.
      Tick(100);
      presenter->OnCloseWindowButton();
      threads.exitCode = 1;
      presenter->OnTimer(kWorkerWaitTimerId);
      break;
  }
  ASSERT_EQ(view.ended, 1);
  EXPECT_EQ(queryEndSessionRefused, false);
}

INSTANTIATE_TEST_SUITE_P(EveryWayOut, WindowEndTest,
                         ::testing::Values(WindowEnd::CloseBeforeAnUpdate,
                                           WindowEnd::UpdateCompletes,
                                           WindowEnd::CloseOnceTheGivenUpWorkerEnded));

TEST_F(UpdateWindowTest, NoDriveCommandIsSentWhileTheWorkerMayRun) {
  OpenAndStart();
  // Taken once the start has sent its own commands; from here on the number must not change,
  // because a command from the window could get in between those of the worker.
  const std::uint32_t commands = drives[0]->CommandCount();
  presenter->OnScanCommand();
  presenter->OnSelectionChanged();
  presenter->OnStartUpdate();
  presenter->OnCloseWindowButton();  // CANCEL is disabled while updating
  // The About box needs no drive and stays available during the update.
  presenter->OnAboutCommand();
  Tick(100);  // given up: the worker may still run
  presenter->OnScanCommand();
  presenter->OnSelectionChanged();
  EXPECT_EQ(drives[0]->CommandCount(), commands);
  EXPECT_EQ(view.aboutShown, 1);
  EXPECT_EQ(threads.creates, 1);
  EXPECT_FALSE(view.ended.has_value());
}

// After the give-up the worker may still be writing: CANCEL keeps the window
// (and its shutdown guard) until the worker's thread has ended.
TEST_F(UpdateWindowTest, CancelAfterTheGiveUpWaitsForTheWorkerBeforeClosing) {
  OpenAndStart(kEnglish, 1);
  Tick(100);
  ExpectFailedState();

  presenter->OnCloseWindowButton();
  EXPECT_FALSE(view.ended.has_value());
  EXPECT_TRUE(presenter->WaitingForWorker());
  EXPECT_FALSE(presenter->ClosingAllowed());
  // Tells the user why the window does not close, in place of the failure shown before.
  EXPECT_EQ(view.Status(), "Please wait: the drive is still updating.");
  EXPECT_FALSE(view.enabled[IDB_CLOSE_WINDOW]);
  EXPECT_TRUE(view.busy);
  EXPECT_EQ(view.timers[kWorkerWaitTimerId], kWorkerWaitPeriodMs);
  // The cancel notice is held back until the window really closes.
  EXPECT_EQ(view.NoticeCount(NoticeKind::Cancel), 0);

  presenter->OnCloseWindowButton();  // a second click changes nothing
  for (int i = 0; i < 5; ++i) presenter->OnTimer(kWorkerWaitTimerId);
  EXPECT_FALSE(view.ended.has_value());

  // Any value other than kStillActive ends the wait. Whether the late worker succeeded or failed
  // makes no difference to the closing.
  threads.exitCode = 1;
  presenter->OnTimer(kWorkerWaitTimerId);
  EXPECT_EQ(view.ended, 1);
  EXPECT_TRUE(presenter->ClosingAllowed());
  EXPECT_EQ(presenter->UpdateResult(), UpdateResult::RestoreAndRestart);
  EXPECT_EQ(view.NoticeCount(NoticeKind::Cancel), 1);
  EXPECT_FALSE(view.TimerOn(kWorkerWaitTimerId));
  EXPECT_FALSE(view.busy);
  // The give-up's failure stays the only message.
  EXPECT_EQ(view.messages.size(), 1u);
}

// Without the wait's timer the window waits once, for a bounded time, and
// never closes (so nothing is restored or restarted) while the worker runs.
TEST_F(UpdateWindowTest, WithoutTheWaitTimerTheWindowWaitsABoundedTimeAndStaysWhileTheWorkerRuns) {
  OpenAndStart(kEnglish, 1);
  Tick(100);
  // Set only now, so that the progress timer could still be started and the give-up reached in the
  // normal way.
  view.failTimer = true;
  // Leaves just the waits made by the closing itself for the check below. The scripted Wait
  // records the time and returns at once, so the bound costs the test nothing.
  threads.waits.clear();
  presenter->OnCloseWindowButton();
  // Polls of no length and one wait of the bound: never an endless one.
  ASSERT_FALSE(threads.waits.empty());
  EXPECT_EQ(*std::max_element(threads.waits.begin(), threads.waits.end()), kWorkerWaitBlockMs);
  EXPECT_FALSE(view.ended.has_value());
  EXPECT_FALSE(presenter->ClosingAllowed());
  EXPECT_FALSE(presenter->WaitingForWorker());
  // CANCEL is enabled again because no timer will bring the window back to this point; the user
  // has to ask once more.
  EXPECT_TRUE(view.enabled[IDB_CLOSE_WINDOW]);
  EXPECT_FALSE(view.busy);
  EXPECT_EQ(view.NoticeCount(NoticeKind::Cancel), 0);

  threads.exitCode = 1;  // the worker ended meanwhile: CANCEL closes now
  presenter->OnCloseWindowButton();
  EXPECT_EQ(view.ended, 1);
  EXPECT_EQ(view.NoticeCount(NoticeKind::Cancel), 1);
  EXPECT_EQ(presenter->UpdateResult(), UpdateResult::RestoreAndRestart);
}

// While the window waits for the worker, and while a cancel notice is open,
// no request stacks another notice: one notice, one end of the window.
TEST_F(UpdateWindowTest, CloseRequestsWhileWaitingOrWhileTheNoticeIsOpenShowNoSecondNotice) {
  OpenAndStart(kEnglish, 1);
  Tick(100);
  presenter->OnCloseWindowButton();
  ASSERT_TRUE(presenter->WaitingForWorker());
  presenter->OnCloseRequest();
  EXPECT_EQ(view.NoticeCount(NoticeKind::Cancel), 0);

  // The worker ends; while the closing's notice is up, another close request
  // and further ticks of the wait arrive.
  threads.exitCode = 1;
  // Lets the nested events happen once. If a second notice did open, the handler would otherwise
  // call itself again and again instead of failing the count below.
  int nested = 0;
  bool insideNotice = false;
  view.onNotice = [&](NoticeKind kind) {
    if (kind != NoticeKind::Cancel || nested++ > 0) return;
    insideNotice = true;
    presenter->OnCloseRequest();
    // A wait timer event that was already on its way when the worker ended. It finds the worker
    // gone as well, and must not end the window while the notice is still open.
    presenter->OnTimer(kWorkerWaitTimerId);
    insideNotice = false;
  };
  // The window ends once, when the notice has been answered.
  int ends = 0;
  bool endedUnderTheNotice = false;
  view.onEnd = [&] {
    ++ends;
    // Collected with or, so one early end is remembered even if a later one comes at the right
    // time.
    endedUnderTheNotice |= insideNotice;
  };
  presenter->OnTimer(kWorkerWaitTimerId);
  EXPECT_EQ(view.NoticeCount(NoticeKind::Cancel), 1);
  EXPECT_EQ(view.ended, 1);
  EXPECT_EQ(ends, 1);
  EXPECT_FALSE(endedUnderTheNotice);
  EXPECT_EQ(presenter->UpdateResult(), UpdateResult::RestoreAndRestart);
}

// Outside the wait, a close request that arrives while its notice is open
// is answered by that notice.
TEST_F(UpdateWindowTest, ACloseRequestDuringTheCancelNoticeIsAnsweredByIt) {
  Open(kEnglish, 3);
  int nested = 0;
  view.onNotice = [&](NoticeKind) {
    // The request comes from inside the notice's own handler, as a second click on the close box
    // would while the notice is up.
    if (nested++ == 0) presenter->OnCloseRequest();
  };
  presenter->OnCloseRequest();
  EXPECT_EQ(view.NoticeCount(NoticeKind::Cancel), 1);
  EXPECT_EQ(presenter->UpdateResult(), UpdateResult::RestoreAndRestart);
}

TEST_F(UpdateWindowTest, AWorkerThatRunsAfterAFailedTimerStartIsWaitedForToo) {
  AddDrive('E');
  Open();
  // The timer is set after the thread has been resumed, so the window shows the failed state
  // although the worker is running.
  view.failTimer = true;
  presenter->OnStartUpdate();
  ExpectFailedState();
  // The wait needs a timer of its own; with the failure still on, the window would take the
  // bounded wait instead.
  view.failTimer = false;
  presenter->OnCloseWindowButton();
  EXPECT_TRUE(presenter->WaitingForWorker());
  threads.exitCode = 0;
  presenter->OnTimer(kWorkerWaitTimerId);
  EXPECT_EQ(view.ended, 1);
}

TEST_F(UpdateWindowTest, AThreadThatNeverRanIsNotWaitedFor) {
  AddDrive('E');
  Open();
  // The thread exists but is never resumed. Its exit code still reads as active, so waiting for it
  // would have no end; the presenter has to remember that it never ran.
  threads.failDuplicate = true;
  presenter->OnStartUpdate();
  presenter->OnCloseWindowButton();
  EXPECT_EQ(view.ended, 1);
  EXPECT_FALSE(presenter->WaitingForWorker());
}

TEST_F(UpdateWindowTest, OtherTimersGetTheDefaultHandling) {
  OpenAndStart();
  // False tells the window procedure that the event was not handled. The tick count shows that it
  // was not taken for a progress event either.
  EXPECT_FALSE(presenter->OnTimer(1));
  EXPECT_EQ(presenter->TickCount(), 1);
}

TEST_F(UpdateWindowTest, AJapaneseWindowUsesTheJapaneseTextsAndKeepsTheTitleEnglish) {
  AddDrive('E');
  Open(kJapanese);
  EXPECT_EQ(view.texts[IDT_DRIVE_LABEL], "CD ドライブ");
  EXPECT_EQ(view.menuTexts[IDM_ABOUT], "バージョン情報");
  EXPECT_EQ(view.statusHistory.front(), "スキャン終了。");
  EXPECT_EQ(view.title, "Firmware Update Utility Ver.5.2.0 for  OPTIC-RW QK-4410");
  // The button captions come from the template and are replaced when the window paints, not during
  // initialisation.
  presenter->OnPaint();
  EXPECT_EQ(view.texts[IDB_START_UPDATE], "アップデート開始");
  EXPECT_EQ(view.texts[IDB_CLOSE_WINDOW], "中止");
  // Code page 932 bytes: "CD " then ド (83 68) ラ (83 89).
  const std::string label = view.texts[IDT_DRIVE_LABEL];
  ASSERT_GE(label.size(), 7u);
  // The cast is needed because plain char may be signed, and 0x83 would then compare as a negative
  // number.
  EXPECT_EQ(static_cast<unsigned char>(label[3]), 0x83);
  EXPECT_EQ(static_cast<unsigned char>(label[4]), 0x68);
  EXPECT_EQ(static_cast<unsigned char>(label[5]), 0x83);
  EXPECT_EQ(static_cast<unsigned char>(label[6]), 0x89);
}

TEST_F(UpdateWindowTest, AJapaneseFailureNamesTheDriveErrorAfterThePrefix) {
  sim::VirtualDrive& drive = AddDrive('E');
  Open(kJapanese);
  drive.InjectFault(sim::Fault::Check(0x12, 0x04, 0x44, 0x00));
  presenter->OnStartUpdate();
  ASSERT_EQ(view.messages.size(), 2u);
  EXPECT_EQ(view.messages[0], std::string("エラー:") + " 44-00 (00)");
  // エ (83 47) ラ (83 89) ー (81 5B) and the ASCII colon.
  const unsigned char prefix[] = {0x83, 0x47, 0x83, 0x89, 0x81, 0x5B, ':'};
  EXPECT_EQ(std::memcmp(view.messages[0].data(), prefix, sizeof prefix), 0);
  EXPECT_EQ(view.messages[1], "アップデートに失敗しました。");
  EXPECT_EQ(view.Status(), "アップデート失敗。");
  ASSERT_EQ(view.notices.size(), 0u);
}

TEST_F(UpdateWindowTest, AJapaneseWindowShowsItsNoticesInJapanese) {
  OpenAndStart(kJapanese, 1);
  threads.exitCode = 0;
  Tick();
  // One notice at the start and one at the end; a cancel notice would make it three.
  ASSERT_EQ(view.notices.size(), 2u);
  EXPECT_TRUE(view.notices[0].japanese);
  EXPECT_TRUE(view.notices[1].japanese);
  EXPECT_EQ(view.Status(), "アップデート終了。");
}

TEST_F(UpdateWindowTest, AnEnglishWindowKeepsTheTemplateCaptionsWhenItPaints) {
  AddDrive('E');
  Open(kEnglish);
  presenter->OnPaint();
  // Uses count because the index operator would create the entry. No entry means that the caption
  // was never written, not that it was set to an empty text.
  EXPECT_EQ(view.texts.count(IDB_START_UPDATE), 0u);
  EXPECT_EQ(view.texts.count(IDB_CLOSE_WINDOW), 0u);
}

// The real worker on a real thread, against the virtual drive.
TEST_F(UpdateWindowTest, TheRealWorkerFlashesTheDriveAndTheWindowCloses) {
  sim::VirtualDrive& drive = AddDrive('E');
  sim::HostThreadApi hostThreads;
  UpdatePresenter window(view, rig.Bus(), CarriedPackage(), hostThreads, sleeper, kEnglish, 2);
  window.OnInit();
  window.OnStartUpdate();
  ASSERT_TRUE(window.Updating());
  for (int i = 0; i < 90 && !view.ended; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window.OnTimer(kProgressTimerId);
  }
  ASSERT_EQ(view.ended, 1);
  EXPECT_EQ(view.Progress(), 100);
  EXPECT_EQ(drive.FlashCount(), 1u);
  EXPECT_STREQ(drive.Revision(), "1A14");
  EXPECT_EQ(sleeper.Total(), 127500u);
  EXPECT_EQ(window.UpdateResult(), UpdateResult::RestoreAndRestart);
}

// A sleeper that holds the worker in its first wait until the test lets go.
class HeldSleeper : public Sleeper {
 public:
  // The length of the pause is ignored: before the release each call blocks, afterwards each
  // returns at once.
  void Sleep(std::uint32_t) override {
    std::unique_lock<std::mutex> lock(mutex_);
    // The condition is checked before waiting and after each wake-up, so a release that came first
    // or a spurious wake-up does no harm.
    changed_.wait(lock, [this] { return released_; });
  }
  void Release() {
    {
      // The flag changes under the same lock the worker checks it with. Without it the worker
      // could read false, miss the notification and then wait for good.
      std::lock_guard<std::mutex> lock(mutex_);
      released_ = true;
    }
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
};

TEST_F(UpdateWindowTest, AWindowClosedAfterTheGiveUpEndsOnlyOnceTheRealWorkerHasFinished) {
  sim::VirtualDrive& drive = AddDrive('E');
  sim::HostThreadApi hostThreads;
  HeldSleeper held;
  {
    UpdatePresenter window(view, rig.Bus(), CarriedPackage(), hostThreads, held, kEnglish, 1);
    window.OnInit();
    window.OnStartUpdate();
    for (int i = 0; i < 100; ++i) window.OnTimer(kProgressTimerId);
    ASSERT_FALSE(window.Updating());  // given up, the worker still held
    window.OnCloseWindowButton();
    for (int i = 0; i < 3; ++i) window.OnTimer(kWorkerWaitTimerId);
    EXPECT_FALSE(view.ended.has_value());
    EXPECT_EQ(drive.FlashCount(), 0u);

    held.Release();
    for (int i = 0; i < 250 && !view.ended; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      window.OnTimer(kWorkerWaitTimerId);
    }
    ASSERT_EQ(view.ended, 1);
    // By the time the window lets the program go on, the download is over.
    EXPECT_EQ(drive.FlashCount(), 1u);
    EXPECT_EQ(window.UpdateResult(), UpdateResult::RestoreAndRestart);
  }
  EXPECT_EQ(hostThreads.OpenHandles(), 0);
}

}  // namespace
}  // namespace fwu::ui

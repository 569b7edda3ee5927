// The main update window's behaviour, event by event. Everything here runs on
// the user-interface thread; the worker is reached only through its thread
// handles and exit code.
#include "ui/presenter/UpdatePresenter.h"

#include <cstdio>

#include "drive/DriveModel.h"
#include "ui/presenter/DriveListText.h"
#include "ui/presenter/UiTexts.h"
#include "ui/res/resource.h"
#include "update/DownloadWorker.h"

namespace fwu::ui {

UpdatePresenter::UpdatePresenter(UpdateView& view, DriveBus& bus, const FirmwarePackage& package,
                                 ThreadApi& threads, Sleeper& workerSleeper, int codePage,
                                 int settingsChanged)
    : view_(view),
      bus_(bus),
      package_(package),
      threads_(threads),
      workerSleeper_(workerSleeper),
      japanese_(IsJapanese(codePage)),
      settingsChanged_(settingsChanged) {}

UpdatePresenter::~UpdatePresenter() {
  // Nothing to do with a failed close at this point: the handles are gone
  // from the presenter either way.
  if (duplicate_ != ThreadHandle::Null) (void)threads_.Close(duplicate_);
  if (thread_ != ThreadHandle::Null) (void)threads_.Close(thread_);
}

void UpdatePresenter::OnInit() {
  view_.SetMenuItemText(IDM_ABOUT, kAboutMenu.In(japanese_));
  view_.SetProgressRange(0, 100);
  view_.SetProgress(0);
  view_.SetControlText(IDE_UPDATE_VERSION, "");
  view_.SetControlText(IDT_DRIVE_LABEL, kDriveLabel.In(japanese_));
  Scan();
  char title[128];
  std::snprintf(title, sizeof title, kUpdateTitleFormat, kVersionText, kModelName);
  view_.SetTitle(title);
}

void UpdatePresenter::OnScanCommand() {
  // A scan sends drive commands: never while the worker may be running, which
  // is exactly when the drive list is disabled.
  if (listEnabled_) Scan();
}

void UpdatePresenter::OnAboutCommand() { view_.ShowAbout(); }

void UpdatePresenter::OnPaint() {
  if (!japanese_) return;
  view_.SetControlText(IDB_START_UPDATE, kStartUpdateCaption.japanese);
  view_.SetControlText(IDB_CLOSE_WINDOW, kCloseWindowCaption.japanese);
}

void UpdatePresenter::Scan() {
  Busy(true);
  const int remembered = view_.ListSelection();
  view_.ClearList();
  drives_ = bus_.ScanDevices();
  for (const DriveDescription& drive : drives_) {
    view_.AddListItem(DriveListText(drive).substr(0, kDriveEntryLength).c_str());
  }
  if (!drives_.empty()) view_.SelectListItem(remembered >= 0 ? remembered : 0);
  SetStatus(kStatusScanComplete.In(japanese_));
  Refresh();
  SelectionCheck();
  Busy(false);
}

DriveDescription UpdatePresenter::Listed(int selection) const {
  if (selection < 0 || static_cast<std::size_t>(selection) >= drives_.size()) {
    return DriveDescription();
  }
  return drives_[static_cast<std::size_t>(selection)];
}

void UpdatePresenter::SelectListed(int selection) { bus_.SelectDevice(Listed(selection)); }

void UpdatePresenter::OnSelectionChanged() {
  if (listEnabled_) SelectionCheck();
}

void UpdatePresenter::SelectionCheck() {
  const int selection = view_.ListSelection();
  DriveVerdict verdict = DriveVerdict::NotSupported;
  inquirySeen_ = false;
  if (selection >= 0) {
    SelectListed(selection);
    verdict = CheckDrive(bus_, package_, buffer_, this);
  }
  // No drive addressed: the check goes on as after a failed INQUIRY.
  if (!inquirySeen_) InquiryFinished(false, nullptr);
  SetStatus(VerdictText(verdict, japanese_));
  Refresh();
  Enable(IDB_START_UPDATE, verdict == DriveVerdict::UpdateNeeded);
}

void UpdatePresenter::InquiryFinished(bool succeeded, const char* revision) {
  inquirySeen_ = true;
  if (succeeded) {
    view_.SetControlText(IDE_CURRENT_VERSION, revision != nullptr ? revision : "");
  } else {
    view_.Beep();
  }
  // Until the check has decided, the drive counts as not supported.
  SetStatus(VerdictText(DriveVerdict::NotSupported, japanese_));
  Refresh();
  Enable(IDB_START_UPDATE, false);
  view_.SetControlText(IDE_UPDATE_VERSION, "");
}

void UpdatePresenter::PackageMatched(int entry) {
  view_.SetControlText(IDE_UPDATE_VERSION, package_.Version(entry));
}

void UpdatePresenter::OnStartUpdate() {
  if (!startEnabled_) return;
  Enable(IDB_START_UPDATE, false);
  Enable(IDB_CLOSE_WINDOW, false);
  Enable(IDC_DRIVE_LIST, false);
  updateResult_ = UpdateResult::RestoreAndRestart;

  const int selection = view_.ListSelection();
  SelectListed(selection);
  worker_ = WorkerParameter();
  worker_.drive = Listed(selection);
  worker_.bus = &bus_;
  worker_.package = &package_;
  worker_.sleeper = &workerSleeper_;

  std::string failureText;
  switch (SelectPackage(bus_, package_, buffer_, &worker_.entry, &failureText)) {
    case SelectOutcome::Selected:
      break;
    case SelectOutcome::CommandFailed:
    case SelectOutcome::OtherDrive:  // only with a checked drive, which the window passes none of
      StartFailed(&failureText);
      return;
    case SelectOutcome::NoEntry:
      view_.ShowMessage(kMessageNotSupport.In(japanese_));
      StartFailed(nullptr);
      return;
  }

  // The start notice only informs; its result carries nothing.
  (void)view_.ShowNotice(NoticeKind::Start, japanese_);
  Busy(true);
  view_.SetProgress(2);
  tickCount_ = 1;

  thread_ = threads_.CreateSuspended(DownloadWorkerEntry, &worker_);
  if (thread_ == ThreadHandle::Null) {
    StartFailed(nullptr);
    return;
  }
  if (!threads_.Duplicate(thread_, &duplicate_)) {
    duplicate_ = ThreadHandle::Null;
    StartFailed(nullptr);
    return;
  }
  for (int calls = 0;; ++calls) {
    if (calls == kMaxResumeCalls) {
      StartFailed(nullptr);
      return;
    }
    const std::uint32_t previous = threads_.Resume(thread_);
    if (previous == kResumeFailed) {
      StartFailed(nullptr);
      return;
    }
    if (previous == 0 || previous == 1) break;
  }
  workerResumed_ = true;
  if (!view_.StartTimer(kProgressTimerId, kProgressPeriodMs)) {
    StartFailed(nullptr);
    return;
  }
  updating_ = true;
  SetStatus(kStatusUpdating.In(japanese_));
  Refresh();
}

void UpdatePresenter::StartFailed(const std::string* driveError) {
  updating_ = false;
  if (driveError != nullptr) {
    std::string text = *driveError;
    if (japanese_) text = kJapaneseErrorPrefix + text;
    view_.ShowMessage(text.c_str());
  }
  ShowFailure();
}

// The failed state: the user can only close the window.
void UpdatePresenter::ShowFailure() {
  SetStatus(kStatusUpdateFailed.In(japanese_));
  view_.SetProgress(0);
  Refresh();
  view_.ShowMessage(kMessageUpdateFailed.In(japanese_));
  Enable(IDB_CLOSE_WINDOW, true);
  Refresh();
  Busy(false);
}

bool UpdatePresenter::OnTimer(int timerId) {
  if (timerId == kProgressTimerId) {
    if (updating_) ProgressTick();
    return true;
  }
  if (timerId == kWorkerWaitTimerId) {
    if (waitingForWorker_) WaitTick();
    return true;
  }
  return false;
}

void UpdatePresenter::ProgressTick() {
  std::uint32_t code = 0;
  // An exit code that cannot be read proves nothing: the worker counts as
  // running, and the watch still gives up in time.
  if (!threads_.GetExitCode(duplicate_, &code)) code = kStillActive;
  exitCode_ = code;
  if (exitCode_ == kStillActive) {
    ++tickCount_;
    if (tickCount_ < kProgressTickLimit) {
      view_.SetProgress(2 * tickCount_);
      Refresh();
    }
    if (tickCount_ > kGiveUpTickCount) {
      updating_ = false;
      view_.StopTimer(kProgressTimerId);
      ShowFailure();
    }
    return;
  }
  updating_ = false;
  view_.StopTimer(kProgressTimerId);
  if (exitCode_ != kWorkerSucceeded) {
    ShowFailure();
    return;
  }
  view_.SetProgress(100);
  SetStatus(kStatusUpdateComplete.In(japanese_));
  Refresh();
  Busy(false);
  (void)view_.ShowNotice(NoticeKind::End, japanese_);  // informs only
  if (settingsChanged_ == 0) updateResult_ = UpdateResult::Leave;
  closingAllowed_ = true;
  view_.EndDialog(1);
}

void UpdatePresenter::OnCloseRequest() {
  // A window that waits for the worker closes by itself, and asks then.
  if (waitingForWorker_) return;
  CloseSteps();
}

void UpdatePresenter::CloseSteps() {
  // The notice on the screen answers for a request that arrives meanwhile:
  // one notice at a time.
  if (cancelNoticeOpen_) return;
  updateResult_ = UpdateResult::Leave;
  if (settingsChanged_ != 0) {
    cancelNoticeOpen_ = true;
    updateResult_ = ResultOfCancelNotice(view_.ShowNotice(NoticeKind::Cancel, japanese_));
    cancelNoticeOpen_ = false;
  }
}

void UpdatePresenter::OnCloseWindowButton() {
  if (!closeEnabled_ || waitingForWorker_) return;
  if (!WorkerMayRun()) {
    FinishClosing();
    return;
  }
  // The worker was given up on but may still be writing: settings must not
  // be restored nor the system restarted under it, so the window stays until
  // the worker's thread has ended.
  Enable(IDB_CLOSE_WINDOW, false);
  waitingForWorker_ = true;
  SetStatus(kStatusWaitingForWorker.In(japanese_));
  Refresh();
  Busy(true);
  if (view_.StartTimer(kWorkerWaitTimerId, kWorkerWaitPeriodMs)) return;
  // Without a timer the window waits once, for a bounded time: a worker that
  // never ends must not hang it. Still running after that, the worker keeps
  // the window open, and CANCEL tries again.
  (void)threads_.Wait(WatchedHandle(), kWorkerWaitBlockMs);  // WorkerMayRun decides
  waitingForWorker_ = false;
  Busy(false);
  if (WorkerMayRun()) {
    Enable(IDB_CLOSE_WINDOW, true);
    Refresh();
    return;
  }
  FinishClosing();
}

void UpdatePresenter::WaitTick() {
  // The next tick finishes the closing once the notice on the screen is gone.
  if (cancelNoticeOpen_ || WorkerMayRun()) return;
  view_.StopTimer(kWorkerWaitTimerId);
  waitingForWorker_ = false;
  Busy(false);
  FinishClosing();
}

void UpdatePresenter::FinishClosing() {
  CloseSteps();
  closingAllowed_ = true;
  view_.EndDialog(1);
}

ThreadHandle UpdatePresenter::WatchedHandle() const {
  return duplicate_ != ThreadHandle::Null ? duplicate_ : thread_;
}

bool UpdatePresenter::WorkerMayRun() {
  // A thread that was never resumed never ran and never will.
  if (!workerResumed_) return false;
  const ThreadHandle handle = WatchedHandle();
  if (threads_.Wait(handle, 0)) return false;
  std::uint32_t code = 0;
  return !(threads_.GetExitCode(handle, &code) && code != kStillActive);
}

void UpdatePresenter::SetStatus(const char* text) { statusText_ = text; }

void UpdatePresenter::Refresh() {
  view_.SetControlText(IDT_STATUS, statusText_.c_str());
  view_.Repaint();
}

void UpdatePresenter::Enable(int controlId, bool enabled) {
  if (controlId == IDB_START_UPDATE) startEnabled_ = enabled;
  if (controlId == IDB_CLOSE_WINDOW) closeEnabled_ = enabled;
  if (controlId == IDC_DRIVE_LIST) listEnabled_ = enabled;
  view_.EnableControl(controlId, enabled);
}

void UpdatePresenter::Busy(bool busy) { view_.SetBusyCursor(busy); }

}  // namespace fwu::ui

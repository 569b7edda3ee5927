// UpdatePresenter: the behaviour of the main update window. It lists the
// supported drives, checks the selected one, starts the download worker on a
// thread of its own, follows it on a 3-second timer with the progress bar and
// leaves updateResult for the application object. It talks to the window
// only through UpdateView, so host tests drive it by feeding it events.
//
// A window that closes while the worker may still be writing to the drive
// (after it gave up watching it) does not end its modal loop until the worker
// has ended: it keeps polling the worker's thread on a timer of its own, with
// the status line asking the user to wait, and only then closes.
#pragma once

#include <cstdint>
#include <string>

#include "drive/DriveBus.h"
#include "platform/Sleeper.h"
#include "platform/ThreadApi.h"
#include "ui/presenter/UpdateView.h"
#include "update/DownloadWorker.h"
#include "update/DriveCheck.h"
#include "update/FirmwarePackage.h"

namespace fwu::ui {

inline constexpr int kProgressTimerId = 107;
inline constexpr std::uint32_t kProgressPeriodMs = 3000;
// Polls a worker that the closing window waits for.
inline constexpr int kWorkerWaitTimerId = 108;
inline constexpr std::uint32_t kWorkerWaitPeriodMs = 1000;
// Without that timer the closing window waits this long at most, at once.
inline constexpr std::uint32_t kWorkerWaitBlockMs = 3000;
// The watch gives up once the tick count exceeds this (about 300 seconds).
inline constexpr int kGiveUpTickCount = 100;
// Ticks below this move the bar, to 2 x tickCount (at most 88).
inline constexpr int kProgressTickLimit = 45;
inline constexpr int kMaxResumeCalls = 10;
// A drive list entry shows this much of its text: the address and the
// vendor and product identifications.
inline constexpr std::size_t kDriveEntryLength = 29;

class UpdatePresenter : private CheckObserver {
 public:
  // workerSleeper is handed to the worker (real sleeps in the program).
  UpdatePresenter(UpdateView& view, DriveBus& bus, const FirmwarePackage& package,
                  ThreadApi& threads, Sleeper& workerSleeper, int codePage,
                  int settingsChanged);
  ~UpdatePresenter() override;
  UpdatePresenter(const UpdatePresenter&) = delete;
  UpdatePresenter& operator=(const UpdatePresenter&) = delete;

  // Events of the window.
  void OnInit();
  void OnSelectionChanged();
  void OnStartUpdate();
  void OnCloseWindowButton();  // CANCEL (1007)
  // WM_CLOSE: the view passes the request on afterwards (and the resulting
  // cancel request is ignored, so the window stays open).
  void OnCloseRequest();
  // Timer tick; false for a timer that is not the presenter's.
  bool OnTimer(int timerId);
  void OnScanCommand();
  void OnAboutCommand();
  // Before every paint: the Japanese captions of the two buttons.
  void OnPaint();

  bool Japanese() const { return japanese_; }
  bool Updating() const { return updating_; }
  bool ClosingAllowed() const { return closingAllowed_; }
  fwu::UpdateResult UpdateResult() const { return updateResult_; }
  int SettingsChanged() const { return settingsChanged_; }
  const std::string& StatusText() const { return statusText_; }
  int TickCount() const { return tickCount_; }
  // True while the closing window waits for the worker.
  bool WaitingForWorker() const { return waitingForWorker_; }

 private:
  // CheckObserver: effects of the selection check on the window.
  void InquiryFinished(bool succeeded, const char* revision) override;
  void PackageMatched(int entry) override;

  void Scan();
  // The drive of a list index; a description no transport selects for an
  // index outside the last scan's list.
  DriveDescription Listed(int selection) const;
  void SelectListed(int selection);
  void SelectionCheck();
  // driveError: the error text of the command that failed, shown first; null
  // when no command failed.
  void StartFailed(const std::string* driveError);
  void ProgressTick();
  void WaitTick();
  void ShowFailure();
  void CloseSteps();
  void FinishClosing();
  bool WorkerMayRun();
  ThreadHandle WatchedHandle() const;

  void SetStatus(const char* text);
  void Refresh();
  void Enable(int controlId, bool enabled);
  void Busy(bool busy);

  UpdateView& view_;
  DriveBus& bus_;
  const FirmwarePackage& package_;
  ThreadApi& threads_;
  Sleeper& workerSleeper_;
  const bool japanese_;
  const int settingsChanged_;

  fwu::UpdateResult updateResult_ = fwu::UpdateResult::Leave;
  std::string statusText_;
  bool closingAllowed_ = false;
  bool updating_ = false;
  int tickCount_ = 0;
  std::uint32_t exitCode_ = 0;
  ThreadHandle thread_ = ThreadHandle::Null;     // the worker thread object's handle
  ThreadHandle duplicate_ = ThreadHandle::Null;  // the window's own duplicate
  bool workerResumed_ = false;
  bool waitingForWorker_ = false;
  bool cancelNoticeOpen_ = false;
  // Mirrors of the enabled states: commands of a disabled control are ignored.
  bool startEnabled_ = false;
  bool closeEnabled_ = true;
  bool listEnabled_ = true;
  bool inquirySeen_ = false;
  DriveList drives_;
  // The worker's input; the window outlives the worker (it waits for it).
  WorkerParameter worker_;
  std::uint8_t buffer_[256] = {};
};

}  // namespace fwu::ui

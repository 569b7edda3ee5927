// A recording view for the main-window presenter and the loop that plays the
// user and the window's timer.
#include "tests/app/PresenterWindow.h"

#include <map>

#include "sim/HostThreadApi.h"
#include "sim/RecordingSleeper.h"
#include "tests/app/AppRig.h"
#include "ui/presenter/UpdatePresenter.h"
#include "ui/res/resource.h"

namespace fwu::apptest {

namespace {

class RecordingView : public ui::UpdateView {
 public:
  explicit RecordingView(WindowOutcome* outcome) : outcome_(outcome) {}

  void SetTitle(const char*) override {}
  void SetControlText(int, const char*) override {}
  void EnableControl(int controlId, bool enabled) override { enabled_[controlId] = enabled; }
  void SetMenuItemText(int, const char*) override {}
  void SetProgressRange(int, int) override {}
  void SetProgress(int) override {}
  void ClearList() override {
    outcome_->listItems.clear();
    selection_ = -1;
  }
  void AddListItem(const char* text) override { outcome_->listItems.push_back(text); }
  int ListSelection() override { return selection_; }
  void SelectListItem(int index) override {
    selection_ = index >= 0 && index < static_cast<int>(outcome_->listItems.size()) ? index : -1;
  }
  void Repaint() override {}
  bool StartTimer(int timerId, std::uint32_t) override {
    timers_[timerId] = true;
    return true;
  }
  void StopTimer(int timerId) override { timers_[timerId] = false; }
  void ShowMessage(const char* text) override { outcome_->messages.push_back(text); }
  int ShowNotice(NoticeKind kind, bool) override {
    outcome_->notices.push_back(kind);
    return kDialogAccepted;  // notices close with OK only
  }
  void ShowAbout() override {}
  void Beep() override {}
  void SetBusyCursor(bool) override {}
  void EndDialog(int) override { outcome_->ended = true; }

  bool Enabled(int controlId) const {
    const auto it = enabled_.find(controlId);
    return it != enabled_.end() && it->second;
  }
  bool TimerRunning(int timerId) const {
    const auto it = timers_.find(timerId);
    return it != timers_.end() && it->second;
  }

 private:
  WindowOutcome* outcome_;
  int selection_ = -1;
  std::map<int, bool> enabled_;
  std::map<int, bool> timers_;
};

// Remembers the worker thread so that the loop can let it finish before the
// next timer tick: on the host the worker's sleeps return at once, and a
// tick is three seconds of the real window.
class WatchedThreads : public sim::HostThreadApi {
 public:
  ThreadHandle CreateSuspended(ThreadEntry entry, void* parameter) override {
    worker = sim::HostThreadApi::CreateSuspended(entry, parameter);
    return worker;
  }
  ThreadHandle worker = ThreadHandle::Null;
};

constexpr int kMaxTicks = 1000;
constexpr std::uint32_t kWorkerWaitMs = 60000;

}  // namespace

std::function<UpdateResult(DriveBus&, int)> PresenterWindow(WindowScript script, int codePage,
                                                   WindowOutcome* outcome) {
  return [script, codePage, outcome](DriveBus& bus, int settingsChanged) {
    WatchedThreads threads;
    sim::RecordingSleeper sleeper;
    RecordingView view(outcome);
    ui::UpdatePresenter presenter(view, bus, Package(), threads, sleeper, codePage,
                                  settingsChanged);
    outcome->opened = true;
    presenter.OnInit();
    if (script.selectDrive >= 0) {
      view.SelectListItem(script.selectDrive);
      presenter.OnSelectionChanged();
    }
    outcome->startEnabled = view.Enabled(IDB_START_UPDATE);
    if (script.startUpdate) {
      presenter.OnStartUpdate();
    } else {
      presenter.OnCloseWindowButton();
    }
    for (int tick = 0; tick < kMaxTicks && !outcome->ended; ++tick) {
      if (threads.worker != ThreadHandle::Null) (void)threads.Wait(threads.worker, kWorkerWaitMs);
      if (view.TimerRunning(ui::kProgressTimerId)) {
        presenter.OnTimer(ui::kProgressTimerId);
      } else if (view.TimerRunning(ui::kWorkerWaitTimerId)) {
        presenter.OnTimer(ui::kWorkerWaitTimerId);
      } else {
        // Nothing runs any more (a failed start): the user closes the window.
        presenter.OnCloseWindowButton();
      }
    }
    outcome->statusText = presenter.StatusText();
    outcome->updateResult = static_cast<int>(presenter.UpdateResult());
    return presenter.UpdateResult();
  };
}

}  // namespace fwu::apptest

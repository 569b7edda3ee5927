// The main window's user and timer against the presenter.
#include "sim/WindowPlayer.h"

#include "ui/res/resource.h"

namespace fwu::sim {

namespace {

// Far more ticks than the download and the give-up take together.
constexpr int kMaxTicks = 1000;

}  // namespace

bool PlayWindow(ui::UpdatePresenter& presenter, RecordingView& view, WorkerClock& clock,
                const WindowScript& script) {
  presenter.OnInit();
  if (script.selectDrive >= 0) {
    view.SelectListItem(script.selectDrive);
    presenter.OnSelectionChanged();
  }
  const bool startEnabled = view.enabled[IDB_START_UPDATE];
  if (script.startUpdate) {
    presenter.OnStartUpdate();
  } else {
    presenter.OnCloseWindowButton();
  }
  for (int tick = 0; tick < kMaxTicks && !view.ended; ++tick) {
    if (view.TimerOn(ui::kProgressTimerId)) {
      clock.Advance(ui::kProgressPeriodMs);
      presenter.OnTimer(ui::kProgressTimerId);
    } else if (view.TimerOn(ui::kWorkerWaitTimerId)) {
      clock.Advance(ui::kWorkerWaitPeriodMs);
      presenter.OnTimer(ui::kWorkerWaitTimerId);
    } else {
      presenter.OnCloseWindowButton();  // no timer runs any more: the user closes
    }
  }
  return startEnabled;
}

}  // namespace fwu::sim

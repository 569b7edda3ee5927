// The presenter as the update window of a program run, over the machine's
// view double and worker clock.
#include "tests/app/PresenterWindow.h"

#include "sim/RecordingView.h"
#include "sim/WindowPlayer.h"
#include "sim/WorkerClock.h"
#include "tests/app/AppRig.h"
#include "ui/presenter/UpdatePresenter.h"

namespace fwu::apptest {

// Returns a callback that builds a fresh presenter over a recording view, plays the script, and
// copies what the view and presenter hold into outcome. View, clock and presenter end with the
// call, so those copies are what a test can inspect afterwards.
std::function<UpdateResult(DriveBus&, int)> PresenterWindow(WindowScript script, int codePage,
                                                   WindowOutcome* outcome) {
  // The script is copied, but outcome is a pointer and must still exist when the window opens.
  return [script, codePage, outcome](DriveBus& bus, int settingsChanged) {
    sim::WorkerClock clock;
    sim::RecordingView view;
    ui::UpdatePresenter presenter(view, bus, Package(), clock, clock, codePage, settingsChanged);
    outcome->opened = true;
    outcome->startEnabled =
        sim::PlayWindow(presenter, view, clock, script);
    outcome->messages = view.messages;
    for (const sim::ShownNotice& notice : view.notices) outcome->notices.push_back(notice.kind);
    outcome->listItems = view.list;
    outcome->ended = view.ended.has_value();
    outcome->statusText = presenter.StatusText();
    outcome->updateResult = static_cast<int>(presenter.UpdateResult());
    return presenter.UpdateResult();
  };
}

}  // namespace fwu::apptest

// The user and the timer of the main window, played against the real
// presenter: the user picks a drive (or keeps the window's choice), clicks
// Start Update or closes at once; each tick of the window's timer gives the
// download worker its three seconds (sim/WorkerClock.h) and then lets the
// presenter look, as the real window's WM_TIMER does; once no timer runs any
// more the user closes the window. Used by the whole-program machine and the
// application tests.
#pragma once

#include "sim/RecordingView.h"
#include "sim/WorkerClock.h"
#include "ui/presenter/UpdatePresenter.h"

namespace fwu::sim {

struct WindowScript {
  int selectDrive = -1;     // list index the user picks; -1 keeps the window's choice
  bool startUpdate = true;  // false: the user closes the window at once
};

// Runs the window from OnInit to its end; returns whether Start Update was
// enabled before the user acted.
bool PlayWindow(ui::UpdatePresenter& presenter, RecordingView& view, WorkerClock& clock,
                const WindowScript& script);

}  // namespace fwu::sim

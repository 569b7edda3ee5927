// The real main-window presenter as the update window of ScriptedDialogs, so
// that a whole start runs the same drive check, package selection, download
// worker (on a host thread, in lock-step with the window's timer) and closing
// rules as the program. The test says what the user does (sim/WindowPlayer.h):
// pick a drive, click Start Update or CANCEL.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/Dialogs.h"
#include "drive/DriveBus.h"
#include "sim/WindowPlayer.h"

namespace fwu::apptest {

using WindowScript = sim::WindowScript;

// What the window showed and how it ended.
struct WindowOutcome {
  bool opened = false;
  std::vector<std::string> messages;
  std::vector<NoticeKind> notices;
  std::vector<std::string> listItems;
  std::string statusText;
  bool startEnabled = false;  // Start Update before the user acted
  bool ended = false;
  int updateResult = -1;
};

// A ScriptedDialogs::updateWindow that runs the presenter with codePage.
std::function<UpdateResult(DriveBus&, int)> PresenterWindow(WindowScript script, int codePage,
                                                   WindowOutcome* outcome);

}  // namespace fwu::apptest

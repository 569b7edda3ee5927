// SignalHold: every signal that can be blocked held off for as long as it
// lives (or until Release), so that a run that leaves early in the hold,
// whichever way, opens the mask again. The update holds them from its last
// look for a signal before the drive is first written until the download
// has ended: a signal in that time either ends the run before the first
// write or is told to wait, never neither.
#pragma once

#include "platform/ConsoleSystemApi.h"

namespace fwu::cli {

class SignalHold {
 public:
  explicit SignalHold(ConsoleSystemApi& system) : system_(system) { system_.HoldSignals(true); }
  ~SignalHold() { Release(); }
  SignalHold(const SignalHold&) = delete;
  SignalHold& operator=(const SignalHold&) = delete;

  void Release() {
    if (!held_) return;
    held_ = false;
    system_.HoldSignals(false);
  }

 private:
  ConsoleSystemApi& system_;
  bool held_ = true;
};

}  // namespace fwu::cli

// The scripted console: outputs into strings, a clock moved by the sleeps.
#include "sim/ScriptedConsole.h"

#include <fcntl.h>

#include <cerrno>
#include <csignal>

namespace fwu::sim {

// Plays the terminal, log, locks, inhibitors and signals from what the test has set, and keeps
// what the program did in public fields. Signals from sleeps, reads and direct delivery all pass
// through Arrive, which leaves one pending until TakeSignal collects it. Locks and inhibitors draw
// their handles from one counter and report each success through the event hook. Time moves only
// when Sleep is called.
const char* ScriptedConsole::Environment(const char* name) {
  const auto found = environment.find(name);
  // The pointer refers into the map, so it is valid only until that entry is changed or removed.
  return found == environment.end() ? nullptr : found->second.c_str();
}

void ScriptedConsole::Write(ConsoleStream stream, const std::string& text) {
  switch (stream) {
    case ConsoleStream::Out:
      out += text;
      return;
    case ConsoleStream::Err:
      err += text;
      return;
    case ConsoleStream::Log:
      // Log text written before a successful OpenLog is dropped.
      if (logOpen_) log += text;
      return;
  }
}

bool ScriptedConsole::OpenLog(const std::string& path, int* error) {
  if (logOpenError != 0) {
    *error = logOpenError;
    return false;
  }
  logPath = path;
  logOpen_ = true;
  return true;
}

bool ScriptedConsole::ReadLine(std::string* line) {
  // Checked before the script, so an interrupted read consumes no input line. The signal is
  // cleared after use, and the next read gets the line that was waiting.
  if (readSignal_ != 0) {
    Arrive(readSignal_);
    readSignal_ = 0;
    return false;
  }
  if (inputLines.empty()) return false;
  *line = inputLines.front();
  inputLines.pop_front();
  return true;
}

LockHandle ScriptedConsole::TryLock(const std::string& path, int* error) {
  // A scripted errno for the path wins over the path being held elsewhere.
  const auto failure = lockErrors.find(path);
  if (failure != lockErrors.end()) {
    *error = failure->second;
    return LockHandle::None;
  }
  if (locksHeldElsewhere.count(path) != 0) {
    *error = EWOULDBLOCK;
    return LockHandle::None;
  }
  const int handle = nextHandle_++;
  if (lockNodes != nullptr) {
    // The open descriptor stands for the lock, so it is kept under the lock's handle until Unlock
    // closes it. A refused open returns before the count and the event.
    const NodeHandle node = lockNodes->Open(path.c_str(), O_RDONLY | O_NONBLOCK);
    if (node == NodeHandle::Invalid) {
      *error = lockNodes->LastError();
      return LockHandle::None;
    }
    lockDescriptors_[handle] = node;
  }
  ++locksHeld;
  Event("lock " + path);
  return static_cast<LockHandle>(handle);
}

void ScriptedConsole::Unlock(LockHandle lock) {
  if (lock == LockHandle::None) return;
  const auto node = lockDescriptors_.find(static_cast<int>(lock));
  // Locks taken while lockNodes was null have no descriptor to close.
  if (node != lockDescriptors_.end()) {
    lockNodes->Close(node->second);
    lockDescriptors_.erase(node);
  }
  --locksHeld;
  Event("unlock");
}

InhibitorHandle ScriptedConsole::Inhibit(const char* what, const char* who, const char* why,
                                         std::string* error) {
  (void)who;
  (void)why;
  if (!logindError.empty()) {
    *error = logindError;
    return InhibitorHandle::None;
  }
  inhibited.push_back(what);
  ++inhibitorsHeld;
  Event("inhibit");
  return static_cast<InhibitorHandle>(nextHandle_++);
}

void ScriptedConsole::ReleaseInhibitor(InhibitorHandle inhibitor) {
  if (inhibitor == InhibitorHandle::None) return;
  --inhibitorsHeld;
  Event("release inhibitor");
}

void ScriptedConsole::Arrive(int signal) {
  const bool caught = signal == SIGINT || signal == SIGTERM || signal == SIGHUP;
  if (!caught && !signalsHeld && killedBy == 0) killedBy = signal;
  // Signals that do nothing by default are never reported.
  const bool quiet = signal == SIGCHLD || signal == SIGCONT || signal == SIGURG ||
                     signal == SIGWINCH || signal == SIGPIPE;
  // Only the first signal is kept: SIGINT and then SIGTERM before a TakeSignal yields SIGINT
  // alone.
  if (!quiet && pendingSignal_ == 0) pendingSignal_ = signal;
}

void ScriptedConsole::HoldSignals(bool held) {
  signalsHeld = held;
  // The release forgets what is still pending, as the forwarder does.
  if (!held) pendingSignal_ = 0;
  Event(held ? "hold signals" : "release signals");
}

int ScriptedConsole::TakeSignal() {
  const int signal = pendingSignal_;
  pendingSignal_ = 0;
  return signal;
}

void ScriptedConsole::Sleep(std::uint32_t milliseconds) {
  sleeps.push_back(milliseconds);
  now_ += milliseconds;
  // The list already includes this sleep, so its size is the sleep's number from 1. With a signal
  // set for sleep 2, the second call advances the clock and then delivers it.
  const auto signal = sleepSignals_.find(static_cast<int>(sleeps.size()));
  if (signal != sleepSignals_.end()) Arrive(signal->second);
}

}  // namespace fwu::sim

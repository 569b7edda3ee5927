// ScriptedConsole: the console seam on the host. Outputs are collected,
// input lines come from a script, terminals, variables, locks held by
// other processes (and, through the SCSI generic double, the nodes they
// lock), the logind answer and the signals are set by the test.
// Sleeps advance a clock and return at once; a signal can be made to arrive
// during a given sleep or while the program reads an answer, so that a run
// is cut at one exact point, every time the same.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/ConsoleSystemApi.h"
#include "platform/ScsiGenericApi.h"

namespace fwu::sim {

class ScriptedConsole : public ConsoleSystemApi {
 public:
  bool inputTerminal = true;
  bool outputTerminal = false;
  int columns = 80;
  std::map<std::string, std::string> environment;
  std::deque<std::string> inputLines;  // ReadLine fails once they are used up
  // When set, a lock is a descriptor on the node there, as on Linux: an
  // exclusive open of the node fails while the lock is held, and the lock
  // fails as an open of the node would.
  ScsiGenericApi* lockNodes = nullptr;
  std::set<std::string> locksHeldElsewhere;
  std::map<std::string, int> lockErrors;  // errno of taking the lock at that path
  int logOpenError = 0;                   // OpenLog fails with it when set
  std::string logindError;                // Inhibit fails with it when set
  std::vector<std::string> inhibited;  // the what of each inhibitor taken
  // Called with "lock PATH", "unlock", "inhibit", "release inhibitor",
  // "hold signals", "release signals":
  // lets a test see where in the run each happened.
  std::function<void(const std::string& event)> onEvent;

  // The signal arrives while the sleep with this number (from 1) runs.
  void SignalDuringSleep(int sleepNumber, int signal) { sleepSignals_[sleepNumber] = signal; }
  // The signal interrupts the next read of an answer.
  void SignalDuringRead(int signal) { readSignal_ = signal; }
  // The signal arrives now (from a hook of another double, say).
  void Deliver(int signal) { Arrive(signal); }

  std::string out;
  std::string err;
  std::string log;
  std::vector<std::uint32_t> sleeps;
  std::string logPath;
  int inhibitorsHeld = 0;
  int locksHeld = 0;
  bool signalsHeld = false;
  // A signal that is not caught (SIGQUIT, SIGUSR1, ...) and came while
  // signals were not held: the real program would have ended by it there.
  int killedBy = 0;

  bool InputIsTerminal() override { return inputTerminal; }
  bool OutputIsTerminal() override { return outputTerminal; }
  int TerminalColumns() override { return columns; }
  const char* Environment(const char* name) override;
  void Write(ConsoleStream stream, const std::string& text) override;
  bool OpenLog(const std::string& path, int* error) override;
  bool ReadLine(std::string* line) override;
  LockHandle TryLock(const std::string& path, int* error) override;
  void Unlock(LockHandle lock) override;
  InhibitorHandle Inhibit(const char* what, const char* who, const char* why,
                          std::string* error) override;
  void ReleaseInhibitor(InhibitorHandle inhibitor) override;
  int TakeSignal() override;
  void HoldSignals(bool held) override;
  std::uint64_t MonotonicMilliseconds() override { return now_; }
  void Sleep(std::uint32_t milliseconds) override;

  std::uint64_t SleptMilliseconds() const { return now_; }

 private:
  void Arrive(int signal);
  void Event(const std::string& text) {
    if (onEvent) onEvent(text);
  }

  std::map<int, int> sleepSignals_;
  int readSignal_ = 0;
  int pendingSignal_ = 0;
  std::uint64_t now_ = 0;
  int nextHandle_ = 10;
  std::map<int, NodeHandle> lockDescriptors_;
  bool logOpen_ = false;
};

}  // namespace fwu::sim

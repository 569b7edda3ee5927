// The Linux forwarder of the console seam: stdio file descriptors, getenv,
// flock, sd-bus for the logind inhibitor, sigaction, clock_gettime and
// nanosleep. Constructing it installs the signal handlers and ignores
// SIGPIPE: a closed output must not end an update.
#pragma once

#include <signal.h>

#include "platform/ConsoleSystemApi.h"

namespace fwu {

class LinuxConsoleSystem : public ConsoleSystemApi {
 public:
  LinuxConsoleSystem();
  ~LinuxConsoleSystem() override;
  LinuxConsoleSystem(const LinuxConsoleSystem&) = delete;
  LinuxConsoleSystem& operator=(const LinuxConsoleSystem&) = delete;

  bool InputIsTerminal() override;
  bool OutputIsTerminal() override;
  int TerminalColumns() override;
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
  std::uint64_t MonotonicMilliseconds() override;
  void Sleep(std::uint32_t milliseconds) override;

 private:
  int logFd_ = -1;
  sigset_t maskBeforeHold_ = {};  // the mask the program was started with
  bool held_ = false;
};

}  // namespace fwu

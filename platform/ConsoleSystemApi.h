// The console seam: what the Linux console program asks of the system
// besides the drive and the file tree. Terminals and the three outputs, the
// environment, the locks on device nodes, the logind sleep inhibitor, the caught
// signals, the clock and the sleeps. The Linux forwarder is
// platform/linux/LinuxConsoleSystem; host tests use sim/ScriptedConsole.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Sleeper.h"

namespace fwu {

enum class ConsoleStream { Out, Err, Log };
enum class LockHandle : int { None = -1 };
enum class InhibitorHandle : int { None = -1 };

class ConsoleSystemApi : public Sleeper {
 public:
  ~ConsoleSystemApi() override = default;

  virtual bool InputIsTerminal() = 0;
  virtual bool OutputIsTerminal() = 0;
  // Columns of the terminal on standard output; 0 when unknown.
  virtual int TerminalColumns() = 0;
  // The variable's value, or null when it is not set.
  virtual const char* Environment(const char* name) = 0;

  // Log writes go nowhere until OpenLog succeeded.
  virtual void Write(ConsoleStream stream, const std::string& text) = 0;
  // Opens the file for appending; false with *error = errno: ELOOP for a
  // symbolic link, ENXIO for a FIFO nobody reads, EINVAL for anything else
  // that is not a regular file. Never waits.
  virtual bool OpenLog(const std::string& path, int* error) = 0;
  // One line of standard input without its line end; false at the end of
  // the input or when a caught signal interrupted the read.
  virtual bool ReadLine(std::string* line) = 0;

  // flock(LOCK_EX | LOCK_NB) on the device node, opened read-only without
  // waiting; None with *error = errno (EWOULDBLOCK: another process holds
  // the lock; EBUSY: another open holds the node exclusively; EINVAL: the
  // path is no device node, a regular file or a FIFO, say).
  virtual LockHandle TryLock(const std::string& path, int* error) = 0;
  virtual void Unlock(LockHandle lock) = 0;

  // A systemd-logind "block" inhibitor for what (logind's colon-separated
  // list: "sleep:shutdown:handle-lid-switch", say); None with *error telling
  // why when no logind answers or it refuses.
  virtual InhibitorHandle Inhibit(const char* what, const char* who, const char* why,
                                  std::string* error) = 0;
  virtual void ReleaseInhibitor(InhibitorHandle inhibitor) = 0;

  // SIGINT, SIGTERM and SIGHUP are caught for the whole run: none ends the
  // program by itself. Returns the first one that came since the last call
  // and forgets it, or while signals are held any other one pending that
  // would have ended or stopped the program; 0 when none came. Signals that
  // do nothing by default here (SIGCHLD, SIGCONT, SIGURG, SIGWINCH, and
  // SIGPIPE, which the program ignores) are taken without being returned.
  virtual int TakeSignal() = 0;
  // While held, every signal that can be blocked is blocked rather than
  // caught or acted on: none ends or stops the program and none interrupts
  // a system call (an SG_IO cut short by a signal would leave the command
  // running in the kernel and report a failure); TakeSignal still reports
  // one that is pending. Releasing forgets the signals still pending, so
  // that none acts once the hold ends.
  virtual void HoldSignals(bool held) = 0;

  virtual std::uint64_t MonotonicMilliseconds() = 0;
  // Sleeps the whole time, also when a caught signal comes meanwhile.
  void Sleep(std::uint32_t milliseconds) override = 0;
};

}  // namespace fwu

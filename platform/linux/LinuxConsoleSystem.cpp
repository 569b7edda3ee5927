// Forwards the console seam to the system. The signal handler only records
// the signal: every decision about it is the program's. While signals are
// held every one is blocked and taken from the pending set.
#include "platform/linux/LinuxConsoleSystem.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <systemd/sd-bus.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fwu {
namespace {

volatile sig_atomic_t caughtSignal = 0;

void RecordSignal(int number) {
  if (caughtSignal == 0) caughtSignal = number;
}

// Every signal: the kernel leaves SIGKILL and SIGSTOP out of a mask.
sigset_t AllSignals() {
  sigset_t set;
  sigfillset(&set);
  return set;
}

// A signal that does nothing here by default (or is ignored) is no attempt
// to stop the program.
bool EndsOrStops(int number) {
  return number != SIGCHLD && number != SIGCONT && number != SIGURG && number != SIGWINCH &&
         number != SIGPIPE;
}

// One pending signal, taken without waiting; 0 when none is pending.
int TakePending() {
  const sigset_t set = AllSignals();
  const struct timespec now = {0, 0};
  const int number = ::sigtimedwait(&set, nullptr, &now);
  return number > 0 ? number : 0;
}

void WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    // A closed or full output cannot be reported anywhere else.
    if (wrote <= 0) return;
    done += static_cast<std::size_t>(wrote);
  }
}

}  // namespace

LinuxConsoleSystem::LinuxConsoleSystem() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = RecordSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a read of the terminal returns, so that the program can
  // end cleanly.
  action.sa_flags = 0;
  // With valid signal numbers and a valid action these cannot fail.
  for (int number : {SIGINT, SIGTERM, SIGHUP}) (void)::sigaction(number, &action, nullptr);
  (void)::signal(SIGPIPE, SIG_IGN);
}

LinuxConsoleSystem::~LinuxConsoleSystem() {
  // Every log line was written with write(2): nothing is left to lose.
  if (logFd_ >= 0) (void)::close(logFd_);
}

bool LinuxConsoleSystem::InputIsTerminal() { return ::isatty(STDIN_FILENO) == 1; }

bool LinuxConsoleSystem::OutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

int LinuxConsoleSystem::TerminalColumns() {
  struct winsize size;
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

const char* LinuxConsoleSystem::Environment(const char* name) { return std::getenv(name); }

void LinuxConsoleSystem::Write(ConsoleStream stream, const std::string& text) {
  switch (stream) {
    case ConsoleStream::Out:
      WriteAll(STDOUT_FILENO, text);
      return;
    case ConsoleStream::Err:
      WriteAll(STDERR_FILENO, text);
      return;
    case ConsoleStream::Log:
      if (logFd_ >= 0) WriteAll(logFd_, text);
      return;
  }
}

bool LinuxConsoleSystem::OpenLog(const std::string& path, int* error) {
  // A run as root must not append to whatever a link planted in a shared
  // folder points at, nor wait for a reader of a planted FIFO (O_NONBLOCK
  // makes that open fail with ENXIO instead).
  const int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    *error = errno;
    return false;
  }
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *error = EINVAL;
    (void)::close(fd);  // nothing was written to it
    return false;
  }
  if (logFd_ >= 0) (void)::close(logFd_);  // the earlier log, fully written
  logFd_ = fd;
  return true;
}

bool LinuxConsoleSystem::ReadLine(std::string* line) {
  line->clear();
  for (;;) {
    char c = 0;
    const ssize_t got = ::read(STDIN_FILENO, &c, 1);
    if (got < 0) return false;  // EINTR from a caught signal, or a read error
    if (got == 0) return !line->empty();
    if (c == '\n') return true;
    line->push_back(c);
  }
}

LockHandle LinuxConsoleSystem::TryLock(const std::string& path, int* error) {
  // O_NONBLOCK: an open of an sg node that another process holds
  // exclusively fails with EBUSY instead of waiting, and a FIFO put in the
  // node's place opens at once, to be refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    *error = errno;
    return LockHandle::None;
  }
  struct stat status;
  if (::fstat(fd, &status) != 0 || !S_ISCHR(status.st_mode)) {
    *error = EINVAL;
    (void)::close(fd);  // never locked: nothing to give back
    return LockHandle::None;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    *error = errno;
    (void)::close(fd);
    return LockHandle::None;
  }
  return static_cast<LockHandle>(fd);
}

void LinuxConsoleSystem::Unlock(LockHandle lock) {
  // Closing the descriptor drops the lock.
  if (lock != LockHandle::None) (void)::close(static_cast<int>(lock));
}

InhibitorHandle LinuxConsoleSystem::Inhibit(const char* what, const char* who, const char* why,
                                            std::string* error) {
  sd_bus* bus = nullptr;
  int result = sd_bus_open_system(&bus);
  if (result < 0) {
    *error = std::string("system bus: ") + std::strerror(-result);
    return InhibitorHandle::None;
  }
  sd_bus_error callError = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  result = sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                              "org.freedesktop.login1.Manager", "Inhibit", &callError, &reply,
                              "ssss", what, who, why, "block");
  int fd = -1;
  if (result < 0) {
    *error = callError.message != nullptr ? callError.message : std::strerror(-result);
  } else {
    int received = -1;
    result = sd_bus_message_read(reply, "h", &received);
    // The reply owns the descriptor it carries: the inhibitor lives as long
    // as a copy of it stays open.
    if (result >= 0) fd = ::fcntl(received, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) *error = "logind gave no inhibitor";
  }
  sd_bus_error_free(&callError);
  sd_bus_message_unref(reply);
  sd_bus_flush_close_unref(bus);
  return fd < 0 ? InhibitorHandle::None : static_cast<InhibitorHandle>(fd);
}

void LinuxConsoleSystem::ReleaseInhibitor(InhibitorHandle inhibitor) {
  // Closing the descriptor ends the inhibitor; logind notices it either way.
  if (inhibitor != InhibitorHandle::None) (void)::close(static_cast<int>(inhibitor));
}

int LinuxConsoleSystem::TakeSignal() {
  const int number = caughtSignal;
  caughtSignal = 0;
  if (number != 0) return number;
  // A blocked signal waits as pending: take it without waiting.
  for (int pending = TakePending(); pending != 0; pending = TakePending()) {
    if (EndsOrStops(pending)) return pending;
  }
  return 0;
}

void LinuxConsoleSystem::HoldSignals(bool held) {
  if (held == held_) return;
  held_ = held;
  // Blocking, and setting the mask back, cannot fail with a valid set.
  if (held) {
    const sigset_t set = AllSignals();
    (void)::sigprocmask(SIG_BLOCK, &set, &maskBeforeHold_);
    return;
  }
  // Every signal still pending is taken before the mask opens: a SIGQUIT or
  // SIGUSR1 of the download must not end the program after it.
  while (TakePending() != 0) {
  }
  (void)::sigprocmask(SIG_SETMASK, &maskBeforeHold_, nullptr);
}

std::uint64_t LinuxConsoleSystem::MonotonicMilliseconds() {
  struct timespec now;
  // CLOCK_MONOTONIC exists on every kernel this program runs on.
  (void)::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
}

void LinuxConsoleSystem::Sleep(std::uint32_t milliseconds) {
  struct timespec left;
  left.tv_sec = milliseconds / 1000;
  left.tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace fwu

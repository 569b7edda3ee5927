// The lock-step clock of the download worker (see WorkerClock.h).
#include "sim/WorkerClock.h"

namespace fwu::sim {

WorkerClock::~WorkerClock() { RunFreely(); }

void WorkerClock::Advance(std::uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (milliseconds == kWaitInfinite) {
    free_ = true;
  } else {
    now_ += milliseconds;
  }
  changed_.notify_all();
  SettleLocked(lock);
}

void WorkerClock::RunFreely() {
  std::lock_guard<std::mutex> lock(mutex_);
  free_ = true;
  changed_.notify_all();
}

bool WorkerClock::Running() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

std::vector<std::uint32_t> WorkerClock::Waits() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return waits_;
}

bool WorkerClock::Parked() const { return parked_ && !free_ && workerAt_ > now_; }

void WorkerClock::SettleLocked(std::unique_lock<std::mutex>& lock) {
  if (!running_) return;
  // parked_ alone may still be the wait the worker is just leaving.
  changed_.wait(lock, [this] { return Parked() || entryReturned_; });
  if (!entryReturned_) return;
  // The entry has returned; the exit code is readable once the host thread
  // has stored it, so the next tick sees the end and not a moment before.
  const ThreadHandle worker = worker_;
  lock.unlock();
  (void)host_.Wait(worker, kWaitInfinite);  // the thread is ending: it returns
  lock.lock();
  running_ = false;
}

ThreadHandle WorkerClock::CreateSuspended(ThreadEntry entry, void* parameter) {
  entry_ = entry;
  parameter_ = parameter;
  worker_ = host_.CreateSuspended(&WorkerClock::Trampoline, this);
  return worker_;
}

bool WorkerClock::Duplicate(ThreadHandle thread, ThreadHandle* duplicate) {
  return host_.Duplicate(thread, duplicate);
}

std::uint32_t WorkerClock::Resume(ThreadHandle thread) {
  {
    // Marked before the thread can run, so nothing it does goes unseen.
    std::lock_guard<std::mutex> lock(mutex_);
    running_ = true;
  }
  const std::uint32_t previous = host_.Resume(thread);
  std::unique_lock<std::mutex> lock(mutex_);
  if (previous == kResumeFailed || previous > 1) {
    // Still suspended (or never resumed): it does not run yet.
    running_ = false;
    return previous;
  }
  // The worker runs up to its first wait before the window goes on, as it
  // would in the first seconds of the real window.
  SettleLocked(lock);
  return previous;
}

bool WorkerClock::GetExitCode(ThreadHandle thread, std::uint32_t* exitCode) {
  return host_.GetExitCode(thread, exitCode);
}

bool WorkerClock::Wait(ThreadHandle thread, std::uint32_t milliseconds) {
  // The main thread blocked on the worker: the worker's time passes meanwhile.
  if (milliseconds != 0) Advance(milliseconds);
  return host_.Wait(thread, 0);
}

bool WorkerClock::Close(ThreadHandle thread) { return host_.Close(thread); }

void WorkerClock::Sleep(std::uint32_t milliseconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  waits_.push_back(milliseconds);
  workerAt_ += milliseconds;
  if (free_ || workerAt_ <= now_) return;
  parked_ = true;
  changed_.notify_all();
  changed_.wait(lock, [this] { return free_ || workerAt_ <= now_; });
  parked_ = false;
}

std::uint32_t WorkerClock::Trampoline(void* self) {
  auto* clock = static_cast<WorkerClock*>(self);
  const std::uint32_t result = clock->entry_(clock->parameter_);
  {
    std::lock_guard<std::mutex> lock(clock->mutex_);
    clock->entryReturned_ = true;
  }
  clock->changed_.notify_all();
  return result;
}

}  // namespace fwu::sim

// The download worker in lock-step with the main window. The worker runs on a
// real host thread, but its waits take the time of a clock that only the
// window's side moves: Advance(ms) lets the worker run until its next wait
// goes beyond the time given, and returns once it is parked there or has
// ended. Between two Advance calls the worker is parked but alive, so
// whatever the main thread does at a tick happens while the download is under
// way, exactly as on a real machine, and every run takes the same course.
//
// WorkerClock is the ThreadApi and the Sleeper of one process. A wait of the
// main thread for the worker moves the clock by its time-out (an infinite wait
// lets the worker run freely). Running() is true from the moment the worker is
// resumed until its exit code can be read.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/Sleeper.h"
#include "platform/ThreadApi.h"
#include "sim/HostThreadApi.h"

namespace fwu::sim {

class WorkerClock : public ThreadApi, public Sleeper {
 public:
  WorkerClock() = default;
  WorkerClock(const WorkerClock&) = delete;
  WorkerClock& operator=(const WorkerClock&) = delete;
  // Lets a parked worker run to its end before the threads are joined.
  ~WorkerClock() override;

  // --- the window's side ----------------------------------------------------
  // Moves the worker's clock on by milliseconds and waits until the worker is
  // parked at a later wait or has ended.
  void Advance(std::uint32_t milliseconds);
  // From now on every wait of the worker returns at once.
  void RunFreely();
  bool Running() const;
  ThreadHandle Worker() const { return worker_; }
  // The worker's waits so far, in order.
  std::vector<std::uint32_t> Waits() const;

  // --- ThreadApi --------------------------------------------------------------
  ThreadHandle CreateSuspended(ThreadEntry entry, void* parameter) override;
  bool Duplicate(ThreadHandle thread, ThreadHandle* duplicate) override;
  std::uint32_t Resume(ThreadHandle thread) override;
  bool GetExitCode(ThreadHandle thread, std::uint32_t* exitCode) override;
  bool Wait(ThreadHandle thread, std::uint32_t milliseconds) override;
  bool Close(ThreadHandle thread) override;

  // --- Sleeper (the worker's side) ------------------------------------------
  void Sleep(std::uint32_t milliseconds) override;

 private:
  static std::uint32_t Trampoline(void* self);
  // Waits until the worker is parked or its thread has ended; lock held.
  void SettleLocked(std::unique_lock<std::mutex>& lock);
  // The worker waits for time the clock has not given yet; lock held.
  bool Parked() const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t now_ = 0;       // the clock, moved by the window's side
  std::uint64_t workerAt_ = 0;  // where the worker's waits have brought it
  bool free_ = false;
  bool parked_ = false;
  bool running_ = false;
  bool entryReturned_ = false;
  std::vector<std::uint32_t> waits_;

  ThreadEntry entry_ = nullptr;
  void* parameter_ = nullptr;
  ThreadHandle worker_ = ThreadHandle::Null;
  // Last, so that it goes first and joins the worker while the rest lives.
  HostThreadApi host_;
};

}  // namespace fwu::sim

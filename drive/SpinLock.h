// A lock for the little the ASPI transport keeps between commands (the label
// a raw CDB's text names, the parked requests), which a caller refused as
// busy and the caller whose command runs may both reach.
// Held only for copies, never across a system call; a spin lock because the
// Windows tool chain's thread model has no std::mutex.
#pragma once

#include <atomic>
#include <thread>

namespace fwu {

class SpinLock {
 public:
  void lock() {
    while (flag_.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
  }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

class SpinGuard {
 public:
  explicit SpinGuard(SpinLock& lock) : lock_(lock) { lock_.lock(); }
  ~SpinGuard() { lock_.unlock(); }
  SpinGuard(const SpinGuard&) = delete;
  SpinGuard& operator=(const SpinGuard&) = delete;

 private:
  SpinLock& lock_;
};

}  // namespace fwu

// A Sleeper for tests: every wait is recorded and returns at once, so a
// download that sleeps 127.5 seconds runs in milliseconds. The worker may
// record from its own thread while a test reads, hence the lock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "platform/Sleeper.h"

namespace fwu::sim {

class RecordingSleeper : public Sleeper {
 public:
  void Sleep(std::uint32_t milliseconds) override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      waits_.push_back(milliseconds);
    }
    if (onSleep) onSleep(milliseconds);
  }

  // Called after each wait was recorded, on the sleeping thread: lets a test
  // look at the drive at the moment of the wait.
  std::function<void(std::uint32_t milliseconds)> onSleep;

  std::vector<std::uint32_t> Waits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
  }
  std::uint64_t Total() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::uint64_t total = 0;
    for (std::uint32_t wait : waits_) total += wait;
    return total;
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    waits_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::uint32_t> waits_;
};

}  // namespace fwu::sim

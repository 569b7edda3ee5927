// A ThreadApi on real host threads (std::thread), with the Windows semantics
// the main window relies on: a thread is created suspended and runs only
// once its suspend count reaches 0, its exit code reads 259 (still active)
// until the entry has returned, and every handle, duplicates included, names
// the same thread. A test can make creation, duplication or resumption fail.
// Threads still suspended when the object goes are never run; the others are
// joined, so no thread outlives the test that started it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/ThreadApi.h"

namespace fwu::sim {

class HostThreadApi : public ThreadApi {
 public:
  HostThreadApi() = default;
  HostThreadApi(const HostThreadApi&) = delete;
  HostThreadApi& operator=(const HostThreadApi&) = delete;
  ~HostThreadApi() override;

  ThreadHandle CreateSuspended(ThreadEntry entry, void* parameter) override;
  bool Duplicate(ThreadHandle thread, ThreadHandle* duplicate) override;
  std::uint32_t Resume(ThreadHandle thread) override;
  bool GetExitCode(ThreadHandle thread, std::uint32_t* exitCode) override;
  bool Wait(ThreadHandle thread, std::uint32_t milliseconds) override;
  bool Close(ThreadHandle thread) override;

  // Failures to inject: the next call of that kind fails.
  bool failNextCreate = false;
  bool failNextDuplicate = false;
  bool failNextResume = false;

  int OpenHandles() const;
  int ThreadsCreated() const;

 private:
  struct Thread {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint32_t suspendCount = 1;
    bool abandoned = false;
    bool finished = false;
    std::uint32_t exitCode = kStillActive;
    std::thread runner;
  };

  std::shared_ptr<Thread> Find(ThreadHandle handle) const;
  ThreadHandle AddHandle(const std::shared_ptr<Thread>& thread);

  mutable std::mutex mutex_;
  std::map<std::uintptr_t, std::shared_ptr<Thread>> handles_;
  std::map<Thread*, std::shared_ptr<Thread>> threads_;  // every thread ever created
  std::uintptr_t nextHandle_ = 0x400;
};

}  // namespace fwu::sim

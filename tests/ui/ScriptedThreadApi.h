// A ThreadApi whose worker never runs: the test says what the thread's exit
// code is and how creation, duplication and resumption answer, and reads
// back which calls the presenter made. Used where a test steps the timer
// tick by tick; sim/HostThreadApi runs the real worker where that matters.
#pragma once

#include <deque>
#include <set>
#include <vector>

#include "platform/ThreadApi.h"

namespace fwu::test {

class ScriptedThreadApi : public ThreadApi {
 public:
  static constexpr ThreadHandle kThread = static_cast<ThreadHandle>(0x100);
  static constexpr ThreadHandle kDuplicate = static_cast<ThreadHandle>(0x200);

  ThreadHandle CreateSuspended(ThreadEntry entry, void* parameter) override {
    ++creates;
    createdEntry = entry;
    createdParameter = parameter;
    if (failCreate) return ThreadHandle::Null;
    open.insert(kThread);
    return kThread;
  }
  bool Duplicate(ThreadHandle thread, ThreadHandle* duplicate) override {
    duplicatedFrom = thread;
    if (failDuplicate) return false;
    open.insert(kDuplicate);
    *duplicate = kDuplicate;
    return true;
  }
  std::uint32_t Resume(ThreadHandle thread) override {
    resumedHandles.push_back(thread);
    if (resumeAnswers.empty()) return 1;
    const std::uint32_t answer = resumeAnswers.front();
    resumeAnswers.pop_front();
    return answer;
  }
  bool GetExitCode(ThreadHandle thread, std::uint32_t* code) override {
    exitCodeReads.push_back(thread);
    if (failExitCode || open.count(thread) == 0) return false;
    *code = exitCode;
    return true;
  }
  bool Wait(ThreadHandle thread, std::uint32_t milliseconds) override {
    waits.push_back(milliseconds);
    return open.count(thread) != 0 && exitCode != kStillActive;
  }
  bool Close(ThreadHandle thread) override {
    closed.push_back(thread);
    return open.erase(thread) != 0;
  }

  bool failCreate = false;
  bool failDuplicate = false;
  bool failExitCode = false;
  std::deque<std::uint32_t> resumeAnswers;  // empty: 1 (the thread runs)
  std::uint32_t exitCode = kStillActive;

  int creates = 0;
  ThreadEntry createdEntry = nullptr;
  void* createdParameter = nullptr;
  ThreadHandle duplicatedFrom = ThreadHandle::Null;
  std::vector<ThreadHandle> resumedHandles;
  std::vector<ThreadHandle> exitCodeReads;
  std::vector<std::uint32_t> waits;
  std::vector<ThreadHandle> closed;
  std::set<ThreadHandle> open;
};

}  // namespace fwu::test

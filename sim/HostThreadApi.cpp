// Host threads behind the thread seam (see HostThreadApi.h).
#include "sim/HostThreadApi.h"

#include <chrono>
#include <vector>

namespace fwu::sim {

// Runs each thread of the seam on a std::thread that first waits until its suspend count reaches
// zero. Handles map to shared thread states, and several may name one thread. mutex_ guards the
// maps, while each state has its own mutex and condition for the count and the result. Destruction
// abandons threads still suspended and joins them all, so it blocks until running entries return.
HostThreadApi::~HostThreadApi() {
  std::vector<std::shared_ptr<Thread>> threads;
  {
    // Copied out so that mutex_ is free during the joins; an entry still running may call back
    // into this object.
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& entry : threads_) threads.push_back(entry.second);
  }
  for (const std::shared_ptr<Thread>& thread : threads) {
    {
      std::lock_guard<std::mutex> lock(thread->mutex);
      thread->abandoned = true;
    }
    thread->changed.notify_all();
    if (thread->runner.joinable()) thread->runner.join();
  }
}

ThreadHandle HostThreadApi::CreateSuspended(ThreadEntry entry, void* parameter) {
  if (failNextCreate || entry == nullptr) {
    failNextCreate = false;
    return ThreadHandle::Null;
  }
  auto thread = std::make_shared<Thread>();
  // The lambda may hold a bare pointer because threads_ keeps the state alive until the destructor
  // has joined the thread.
  Thread* state = thread.get();
  thread->runner = std::thread([state, entry, parameter] {
    {
      std::unique_lock<std::mutex> lock(state->mutex);
      state->changed.wait(lock, [state] { return state->suspendCount == 0 || state->abandoned; });
      if (state->suspendCount != 0) return;  // never resumed: never runs
    }
    // Called with no lock held, so the entry can use the API and others can query or wait
    // meanwhile.
    const std::uint32_t code = entry(parameter);
    {
      std::lock_guard<std::mutex> lock(state->mutex);
      // Stored under the same lock as finished, so GetExitCode cannot see one without the other.
      state->exitCode = code;
      state->finished = true;
    }
    state->changed.notify_all();
  });
  std::lock_guard<std::mutex> lock(mutex_);
  threads_[state] = thread;
  return AddHandle(thread);
}

// Both handles share one state and are closed separately. A call with an unknown handle also uses
// up failNextDuplicate.
bool HostThreadApi::Duplicate(ThreadHandle thread, ThreadHandle* duplicate) {
  const std::shared_ptr<Thread> found = Find(thread);
  if (failNextDuplicate || !found) {
    failNextDuplicate = false;
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  *duplicate = AddHandle(found);
  return true;
}

std::uint32_t HostThreadApi::Resume(ThreadHandle thread) {
  const std::shared_ptr<Thread> found = Find(thread);
  if (failNextResume || !found) {
    failNextResume = false;
    return kResumeFailed;
  }
  std::uint32_t previous = 0;
  {
    std::lock_guard<std::mutex> lock(found->mutex);
    previous = found->suspendCount;
    // A count of 2 returns 2 and leaves 1, so the thread stays suspended; at 0 nothing changes.
    if (found->suspendCount > 0) --found->suspendCount;
  }
  found->changed.notify_all();
  return previous;
}

bool HostThreadApi::GetExitCode(ThreadHandle thread, std::uint32_t* exitCode) {
  const std::shared_ptr<Thread> found = Find(thread);
  if (!found) return false;
  std::lock_guard<std::mutex> lock(found->mutex);
  *exitCode = found->finished ? found->exitCode : kStillActive;
  return true;
}

bool HostThreadApi::Wait(ThreadHandle thread, std::uint32_t milliseconds) {
  const std::shared_ptr<Thread> found = Find(thread);
  if (!found) return false;
  std::unique_lock<std::mutex> lock(found->mutex);
  const auto done = [&found] { return found->finished; };
  if (milliseconds == kWaitInfinite) {
    found->changed.wait(lock, done);
    return true;
  }
  // Returns whether the thread has finished, so 0 milliseconds is a plain poll.
  return found->changed.wait_for(lock, std::chrono::milliseconds(milliseconds), done);
}

bool HostThreadApi::Close(ThreadHandle thread) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Drops the handle only; the thread runs on.
  return handles_.erase(static_cast<std::uintptr_t>(thread)) == 1;
}

int HostThreadApi::OpenHandles() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return static_cast<int>(handles_.size());
}

int HostThreadApi::ThreadsCreated() const {
  std::lock_guard<std::mutex> lock(mutex_);
  // Entries are not removed when threads end, so this counts finished ones too.
  return static_cast<int>(threads_.size());
}

std::shared_ptr<HostThreadApi::Thread> HostThreadApi::Find(ThreadHandle handle) const {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto found = handles_.find(static_cast<std::uintptr_t>(handle));
  return found == handles_.end() ? nullptr : found->second;
}

// Called with mutex_ held.
ThreadHandle HostThreadApi::AddHandle(const std::shared_ptr<Thread>& thread) {
  const std::uintptr_t handle = nextHandle_;
  nextHandle_ += 4;
  handles_[handle] = thread;
  return static_cast<ThreadHandle>(handle);
}

}  // namespace fwu::sim

// The thread seam: the download worker runs on a thread of its own, created
// suspended, resumed, and followed only through its exit code.
// Win32 forwarder: platform/win32/Win32ThreadApi; host: sim/HostThreadApi.
#pragma once

#include <cstdint>

#include "platform/Handles.h"

namespace fwu {

using ThreadEntry = std::uint32_t (*)(void* parameter);

inline constexpr std::uint32_t kStillActive = 259;
inline constexpr std::uint32_t kResumeFailed = 0xFFFFFFFFu;
inline constexpr std::uint32_t kWaitInfinite = 0xFFFFFFFFu;

class ThreadApi {
 public:
  virtual ~ThreadApi() = default;
  // CreateThread suspended, normal priority, default stack. Null on failure.
  virtual ThreadHandle CreateSuspended(ThreadEntry entry, void* parameter) = 0;
  // DuplicateHandle within the process, same access. False on failure.
  virtual bool Duplicate(ThreadHandle thread, ThreadHandle* duplicate) = 0;
  // ResumeThread: the previous suspend count, kResumeFailed on failure.
  virtual std::uint32_t Resume(ThreadHandle thread) = 0;
  // GetExitCodeThread: kStillActive while the thread runs.
  virtual bool GetExitCode(ThreadHandle thread, std::uint32_t* exitCode) = 0;
  // WaitForSingleObject on the thread; true when it has ended.
  virtual bool Wait(ThreadHandle thread, std::uint32_t milliseconds) = 0;
  virtual bool Close(ThreadHandle thread) = 0;
};

}  // namespace fwu

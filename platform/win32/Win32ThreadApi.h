// The thread seam on Win32: CreateThread (suspended, through a stdcall
// trampoline that calls the portable entry), DuplicateHandle, ResumeThread,
// GetExitCodeThread, WaitForSingleObject and CloseHandle, forwarded as they
// are.
#pragma once

#include "platform/ThreadApi.h"

namespace fwu {

class Win32ThreadApi : public ThreadApi {
 public:
  ThreadHandle CreateSuspended(ThreadEntry entry, void* parameter) override;
  bool Duplicate(ThreadHandle thread, ThreadHandle* duplicate) override;
  std::uint32_t Resume(ThreadHandle thread) override;
  bool GetExitCode(ThreadHandle thread, std::uint32_t* exitCode) override;
  bool Wait(ThreadHandle thread, std::uint32_t milliseconds) override;
  bool Close(ThreadHandle thread) override;
};

}  // namespace fwu

// Win32 forwarders of the thread seam. The portable entry has the C calling
// convention and one pointer argument; CreateThread wants a stdcall routine,
// so a small start record carries the entry and its argument to a
// trampoline, which frees it before it calls the entry.
#include "platform/win32/Win32ThreadApi.h"

#include <windows.h>

#include <new>

namespace fwu {
namespace {

struct StartRecord {
  ThreadEntry entry;
  void* parameter;
};

DWORD WINAPI Trampoline(LPVOID argument) {
  auto* record = static_cast<StartRecord*>(argument);
  const StartRecord start = *record;
  delete record;
  return start.entry(start.parameter);
}

HANDLE ToWin32(ThreadHandle thread) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(thread));
}

ThreadHandle FromWin32(HANDLE thread) {
  return static_cast<ThreadHandle>(reinterpret_cast<std::uintptr_t>(thread));
}

}  // namespace

ThreadHandle Win32ThreadApi::CreateSuspended(ThreadEntry entry, void* parameter) {
  auto* record = new (std::nothrow) StartRecord{entry, parameter};
  if (record == nullptr) return ThreadHandle::Null;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, &Trampoline, record, CREATE_SUSPENDED, &id);
  if (thread == nullptr) {
    delete record;
    return ThreadHandle::Null;
  }
  // A thread that is never resumed keeps its record: it is a few bytes, and
  // freeing it here could race with a resume made by the caller later.
  return FromWin32(thread);
}

bool Win32ThreadApi::Duplicate(ThreadHandle thread, ThreadHandle* duplicate) {
  HANDLE process = GetCurrentProcess();
  HANDLE copy = nullptr;
  if (!DuplicateHandle(process, ToWin32(thread), process, &copy, 0, FALSE,
                       DUPLICATE_SAME_ACCESS)) {
    return false;
  }
  *duplicate = FromWin32(copy);
  return true;
}

std::uint32_t Win32ThreadApi::Resume(ThreadHandle thread) {
  return ResumeThread(ToWin32(thread));  // (DWORD)-1, kResumeFailed, on failure
}

bool Win32ThreadApi::GetExitCode(ThreadHandle thread, std::uint32_t* exitCode) {
  DWORD code = 0;
  if (!GetExitCodeThread(ToWin32(thread), &code)) return false;
  *exitCode = code;
  return true;
}

bool Win32ThreadApi::Wait(ThreadHandle thread, std::uint32_t milliseconds) {
  return WaitForSingleObject(ToWin32(thread), milliseconds) == WAIT_OBJECT_0;
}

bool Win32ThreadApi::Close(ThreadHandle thread) { return CloseHandle(ToWin32(thread)) != FALSE; }

}  // namespace fwu

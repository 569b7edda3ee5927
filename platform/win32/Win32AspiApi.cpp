// Win32 forwarder of the ASPI seam. The request blocks carry 32-bit
// addresses, which on this 32-bit program are the pointers and handles
// themselves.
#include <windows.h>

#include <ctime>

// <windows.h> maps these names to their A or W functions; the seam's methods
// carry the plain names.
#undef CreateEvent
#undef GetSystemDirectory
#undef LoadLibrary

#include "platform/win32/Win32AspiApi.h"

namespace fwu {
namespace {

static_assert(sizeof(void*) == sizeof(aspi::LayerAddress),
              "the ASPI layer of Windows 9x is 32-bit: pointers are its addresses");

// The published entry points: DWORD __cdecl GetASPI32SupportInfo(void) and
// DWORD __cdecl SendASPI32Command(LPSRB).
using SupportInfoFunction = DWORD(__cdecl*)(void);
using SendCommandFunction = DWORD(__cdecl*)(void*);

HANDLE ToHandle(EventHandle event) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(event));
}

}  // namespace

std::uint32_t Win32AspiApi::GetSystemDirectory(char* buffer, std::uint32_t size) {
  return ::GetSystemDirectoryA(buffer, size);
}

LibraryHandle Win32AspiApi::LoadLibrary(const char* path) {
  return static_cast<LibraryHandle>(reinterpret_cast<std::uintptr_t>(::LoadLibraryA(path)));
}

void Win32AspiApi::FreeLibrary(LibraryHandle library) {
  // Unloading happens at process exit; nothing is left to do if it fails.
  (void)::FreeLibrary(reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(library)));
}

EntryPoint Win32AspiApi::GetEntryPoint(LibraryHandle library, const char* name) {
  FARPROC address =
      ::GetProcAddress(reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(library)), name);
  return static_cast<EntryPoint>(reinterpret_cast<std::uintptr_t>(address));
}

std::uint32_t Win32AspiApi::CallSupportInfo(EntryPoint entry) {
  auto function = reinterpret_cast<SupportInfoFunction>(static_cast<std::uintptr_t>(entry));
  return function();
}

std::uint32_t Win32AspiApi::CallSendCommand(EntryPoint entry, void* requestBlock) {
  auto function = reinterpret_cast<SendCommandFunction>(static_cast<std::uintptr_t>(entry));
  return function(requestBlock);
}

aspi::LayerAddress Win32AspiApi::AddressOf(void* pointer) {
  return static_cast<aspi::LayerAddress>(reinterpret_cast<std::uintptr_t>(pointer));
}

aspi::LayerAddress Win32AspiApi::AddressOf(EventHandle event) {
  return static_cast<aspi::LayerAddress>(event);
}

EventHandle Win32AspiApi::CreateEvent() {
  HANDLE event = ::CreateEventA(nullptr, FALSE, FALSE, nullptr);
  return static_cast<EventHandle>(reinterpret_cast<std::uintptr_t>(event));
}

bool Win32AspiApi::PollEvent(EventHandle event) {
  return ::WaitForSingleObject(ToHandle(event), 0) == WAIT_OBJECT_0;
}

void Win32AspiApi::ResetEvent(EventHandle event) {
  // An auto-reset event that was just seen is already reset; the call only
  // makes sure.
  (void)::ResetEvent(ToHandle(event));
}

void Win32AspiApi::CloseEvent(EventHandle event) { (void)::CloseHandle(ToHandle(event)); }

void* Win32AspiApi::AllocateZeroed(std::uint32_t size) {
  // GPTR: fixed and zero-filled, so the pointer is the memory itself.
  return ::GlobalAlloc(GPTR, size);
}

void Win32AspiApi::ReleaseMemory(void* memory) { (void)::GlobalFree(memory); }

std::int64_t Win32AspiApi::CalendarSeconds() {
  return static_cast<std::int64_t>(std::time(nullptr));
}

void Win32AspiApi::PumpOneMessage() {
  MSG message;
  if (::PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    ::TranslateMessage(&message);
    ::DispatchMessageA(&message);
  }
}

}  // namespace fwu

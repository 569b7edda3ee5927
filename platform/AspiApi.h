// The ASPI seam: loading the ASPI for Win32 layer, its two entry points, the
// completion events of its execute requests, the memory that request blocks
// and bounce buffers live in, the calendar clock and the one-message pump of
// the host adapter wait. Everything with a decision in it (which path to
// load, when to give up, what a status means) lives in drive/AspiTransport.
// Win32 forwarder: platform/win32/Win32AspiApi; host: sim/FakeAspiApi.
#pragma once

#include <cstdint>

#include "platform/Handles.h"

namespace fwu {

namespace aspi {
// What the layer reads from a pointer or handle field of a request block:
// the plain 32-bit address on Windows, a token of the in-process layer on
// the host.
using LayerAddress = std::uint32_t;
}  // namespace aspi

enum class LibraryHandle : std::uintptr_t { Null = 0 };
// An address taken from a loaded library (GetProcAddress).
enum class EntryPoint : std::uintptr_t { Null = 0 };

// The names the layer exports.
inline constexpr char kAspiLibraryName[] = "wnaspi32.dll";
inline constexpr char kSupportInfoEntry[] = "GetASPI32SupportInfo";
inline constexpr char kSendCommandEntry[] = "SendASPI32Command";

class AspiApi {
 public:
  virtual ~AspiApi() = default;

  // GetSystemDirectoryA: the length written without the terminating zero, 0
  // on failure; a result of size or more means the buffer was too small.
  virtual std::uint32_t GetSystemDirectory(char* buffer, std::uint32_t size) = 0;
  // LoadLibraryA with the path exactly as given. Null on failure.
  virtual LibraryHandle LoadLibrary(const char* path) = 0;
  virtual void FreeLibrary(LibraryHandle library) = 0;
  // GetProcAddress. Null when the library does not export the name.
  virtual EntryPoint GetEntryPoint(LibraryHandle library, const char* name) = 0;

  // The layer's entry points with their published cdecl signatures:
  // DWORD GetASPI32SupportInfo(void) and DWORD SendASPI32Command(LPSRB).
  virtual std::uint32_t CallSupportInfo(EntryPoint entry) = 0;
  virtual std::uint32_t CallSendCommand(EntryPoint entry, void* requestBlock) = 0;

  // The address the layer reads from a pointer field of a request block.
  virtual aspi::LayerAddress AddressOf(void* pointer) = 0;
  // The value SRB_PostProc carries for an event.
  virtual aspi::LayerAddress AddressOf(EventHandle event) = 0;

  // CreateEventA: auto-reset, not signalled, unnamed. Null on failure.
  virtual EventHandle CreateEvent() = 0;
  // WaitForSingleObject(event, 0) == WAIT_OBJECT_0; never blocks. A signal
  // that is seen is consumed (auto-reset).
  virtual bool PollEvent(EventHandle event) = 0;
  virtual void ResetEvent(EventHandle event) = 0;
  virtual void CloseEvent(EventHandle event) = 0;

  // Fixed, zero-filled memory for a request block and its bounce buffer
  // (GlobalAlloc GPTR); null on failure. ReleaseMemory takes exactly what
  // AllocateZeroed returned.
  virtual void* AllocateZeroed(std::uint32_t size) = 0;
  virtual void ReleaseMemory(void* memory) = 0;

  // time(): whole seconds of the calendar clock.
  virtual std::int64_t CalendarSeconds() = 0;
  // Removes one pending message of the calling thread, if there is one, and
  // dispatches it (PeekMessageA PM_REMOVE, TranslateMessage, DispatchMessageA).
  virtual void PumpOneMessage() = 0;
};

}  // namespace fwu

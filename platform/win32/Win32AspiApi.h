// The ASPI seam on Win32: forwards each call to the Windows function it names
// (kernel32 library loading, events and global memory, the C run-time's
// calendar clock, user32's message functions) and calls the layer's entry
// points with their published cdecl signatures. Nothing Windows 98 SE lacks.
#pragma once

#include "platform/AspiApi.h"

namespace fwu {

class Win32AspiApi : public AspiApi {
 public:
  std::uint32_t GetSystemDirectory(char* buffer, std::uint32_t size) override;
  LibraryHandle LoadLibrary(const char* path) override;
  void FreeLibrary(LibraryHandle library) override;
  EntryPoint GetEntryPoint(LibraryHandle library, const char* name) override;
  std::uint32_t CallSupportInfo(EntryPoint entry) override;
  std::uint32_t CallSendCommand(EntryPoint entry, void* requestBlock) override;
  aspi::LayerAddress AddressOf(void* pointer) override;
  aspi::LayerAddress AddressOf(EventHandle event) override;
  EventHandle CreateEvent() override;
  bool PollEvent(EventHandle event) override;
  void ResetEvent(EventHandle event) override;
  void CloseEvent(EventHandle event) override;
  void* AllocateZeroed(std::uint32_t size) override;
  void ReleaseMemory(void* memory) override;
  std::int64_t CalendarSeconds() override;
  void PumpOneMessage() override;
};

}  // namespace fwu

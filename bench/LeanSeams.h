// Seam implementations for the benchmarks that cost next to nothing of their
// own: a pass-through seam and an ASPI layer that hand each request straight
// to a VirtualDrive and record nothing. They stand where the Win32 forwarders
// and the system's drivers stand in the program, so a timing through them is
// the transport's own cost plus the drive's. (The test doubles in sim/ copy
// and record every request for assertions; their cost is measured beside
// these, not mistaken for the program's.)
#pragma once

#include <cstdint>

#include "platform/AspiApi.h"
#include "platform/PassThroughApi.h"
#include "platform/Sleeper.h"
#include "sim/VirtualDrive.h"

namespace fwu::bench {

// Drive letters A to Z, each either empty (not a CD-ROM) or a CD-ROM with a
// virtual drive behind it.
class LeanPassThroughApi : public PassThroughApi {
 public:
  void Attach(char letter, sim::VirtualDrive* drive);

  std::uint32_t GetDriveType(const char* rootPath) override;
  DeviceHandle CreateFile(const char* path, std::uint32_t access, std::uint32_t shareMode,
                          std::uint32_t creationDisposition,
                          std::uint32_t flagsAndAttributes) override;
  bool DeviceIoControl(DeviceHandle device, std::uint32_t controlCode, void* in,
                       std::uint32_t inSize, void* out, std::uint32_t outSize,
                       std::uint32_t* bytesReturned) override;
  bool CloseHandle(DeviceHandle device) override;
  std::uint32_t GetLastError() override { return lastError_; }
  std::uint32_t FormatMessage(std::uint32_t flags, std::uint32_t messageId,
                              std::uint32_t languageId, char* buffer,
                              std::uint32_t size) override;

 private:
  sim::VirtualDrive* drives_[26] = {};
  std::uint32_t lastError_ = 0;
};

// Host adapters 0 to 6 with target ids 0 to 6 (the adapter's own id is 7);
// every execute request completes inside SendASPI32Command. Request memory
// comes from the C heap, as GlobalAlloc would give it; AllocateZeroed calls
// are counted, since they are the ASPI transport's one allocation per
// command by design.
class LeanAspiApi : public AspiApi {
 public:
  explicit LeanAspiApi(int hostAdapters = 1) : hostAdapters_(hostAdapters) {}
  void Attach(int hostAdapter, int target, sim::VirtualDrive* drive);
  std::uint64_t Allocations() const { return allocations_; }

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
  std::int64_t CalendarSeconds() override { return 0; }
  void PumpOneMessage() override {}

 private:
  static constexpr int kAddressSlots = 16;

  int hostAdapters_;
  sim::VirtualDrive* drives_[7][7] = {};
  // Layer addresses are 32 bits wide; on the 64-bit host a pointer is
  // handed over as the index of a slot that holds it.
  void* addresses_[kAddressSlots] = {};
  int nextSlot_ = 0;
  std::uint64_t allocations_ = 0;
};

// A sleeper that returns at once.
class NoSleep : public Sleeper {
 public:
  void Sleep(std::uint32_t) override {}
};

}  // namespace fwu::bench

// The pass-through seam: the six system calls the NT pass-through transport
// makes, with the ANSI functions' argument meanings and results. The Win32
// forwarder is platform/win32/Win32PassThroughApi; host tests use
// sim/FakePassThroughApi, which runs a VirtualDrive behind each drive letter.
#pragma once

#include <cstdint>

#include "platform/Handles.h"

namespace fwu {

// GetDriveTypeA results the transport tells apart.
inline constexpr std::uint32_t kDriveNoRootDir = 1;
inline constexpr std::uint32_t kDriveFixed = 3;
inline constexpr std::uint32_t kDriveCdrom = 5;

// CreateFileA arguments.
inline constexpr std::uint32_t kGenericRead = 0x80000000u;
inline constexpr std::uint32_t kGenericWrite = 0x40000000u;
inline constexpr std::uint32_t kFileShareRead = 0x00000001u;
inline constexpr std::uint32_t kFileShareWrite = 0x00000002u;
inline constexpr std::uint32_t kOpenExisting = 3;

// Device control codes.
inline constexpr std::uint32_t kIoctlScsiPassThroughDirect = 0x4D014;
inline constexpr std::uint32_t kIoctlScsiGetCapabilities = 0x41010;

// FormatMessageA flags.
inline constexpr std::uint32_t kFormatMessageIgnoreInserts = 0x00000200u;
inline constexpr std::uint32_t kFormatMessageFromSystem = 0x00001000u;

class PassThroughApi {
 public:
  virtual ~PassThroughApi() = default;

  // GetDriveTypeA on a root path such as "E:".
  virtual std::uint32_t GetDriveType(const char* rootPath) = 0;
  // CreateFileA without security attributes or template.
  // DeviceHandle::Invalid on failure (GetLastError tells why).
  virtual DeviceHandle CreateFile(const char* path, std::uint32_t access, std::uint32_t shareMode,
                                  std::uint32_t creationDisposition,
                                  std::uint32_t flagsAndAttributes) = 0;
  // DeviceIoControl without an overlapped structure; in and out may be the
  // same buffer. bytesReturned may be null. False on failure.
  virtual bool DeviceIoControl(DeviceHandle device, std::uint32_t controlCode, void* in,
                               std::uint32_t inSize, void* out, std::uint32_t outSize,
                               std::uint32_t* bytesReturned) = 0;
  virtual bool CloseHandle(DeviceHandle device) = 0;
  virtual std::uint32_t GetLastError() = 0;
  // FormatMessageA with no source and no arguments into the caller's buffer
  // of size characters: the characters stored (without the terminating
  // zero), 0 on failure.
  virtual std::uint32_t FormatMessage(std::uint32_t flags, std::uint32_t messageId,
                                      std::uint32_t languageId, char* buffer,
                                      std::uint32_t size) = 0;
};

}  // namespace fwu

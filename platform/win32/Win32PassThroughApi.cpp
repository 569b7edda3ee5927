// Win32 forwarder of the pass-through seam. No decisions here: every choice
// of arguments is made by the pass-through transport above the seam.
#include <windows.h>
#include <winioctl.h>
#include <ntddscsi.h>

// <windows.h> maps these names to their A or W functions; the seam's methods
// carry the plain names.
#undef CreateFile
#undef FormatMessage
#undef GetDriveType

#include "platform/win32/Win32PassThroughApi.h"

namespace fwu {
namespace {

// The seam's control codes are the SDK's.
static_assert(kIoctlScsiPassThroughDirect == IOCTL_SCSI_PASS_THROUGH_DIRECT,
              "IOCTL_SCSI_PASS_THROUGH_DIRECT");
static_assert(kIoctlScsiGetCapabilities == IOCTL_SCSI_GET_CAPABILITIES,
              "IOCTL_SCSI_GET_CAPABILITIES");

HANDLE ToWin32(DeviceHandle device) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(device));
}

static_assert(static_cast<std::uintptr_t>(DeviceHandle::Invalid) ==
                  static_cast<std::uintptr_t>(-1),
              "DeviceHandle::Invalid is INVALID_HANDLE_VALUE");

}  // namespace

std::uint32_t Win32PassThroughApi::GetDriveType(const char* rootPath) {
  return ::GetDriveTypeA(rootPath);
}

DeviceHandle Win32PassThroughApi::CreateFile(const char* path, std::uint32_t access,
                                             std::uint32_t shareMode,
                                             std::uint32_t creationDisposition,
                                             std::uint32_t flagsAndAttributes) {
  const HANDLE handle = ::CreateFileA(path, access, shareMode, nullptr, creationDisposition,
                                      flagsAndAttributes, nullptr);
  return static_cast<DeviceHandle>(reinterpret_cast<std::uintptr_t>(handle));
}

bool Win32PassThroughApi::DeviceIoControl(DeviceHandle device, std::uint32_t controlCode,
                                          void* in, std::uint32_t inSize, void* out,
                                          std::uint32_t outSize, std::uint32_t* bytesReturned) {
  DWORD returned = 0;
  const BOOL ok =
      ::DeviceIoControl(ToWin32(device), controlCode, in, inSize, out, outSize, &returned, nullptr);
  if (bytesReturned != nullptr) *bytesReturned = returned;
  return ok != FALSE;
}

bool Win32PassThroughApi::CloseHandle(DeviceHandle device) {
  return ::CloseHandle(ToWin32(device)) != FALSE;
}

std::uint32_t Win32PassThroughApi::GetLastError() { return ::GetLastError(); }

std::uint32_t Win32PassThroughApi::FormatMessage(std::uint32_t flags, std::uint32_t messageId,
                                                 std::uint32_t languageId, char* buffer,
                                                 std::uint32_t size) {
  return ::FormatMessageA(flags, nullptr, messageId, languageId, buffer, size, nullptr);
}

}  // namespace fwu

// The pass-through seam on Win32: forwards each call to the system function
// of the same name, converting handles and nothing else.
#pragma once

#include "platform/PassThroughApi.h"

namespace fwu {

class Win32PassThroughApi : public PassThroughApi {
 public:
  std::uint32_t GetDriveType(const char* rootPath) override;
  DeviceHandle CreateFile(const char* path, std::uint32_t access, std::uint32_t shareMode,
                          std::uint32_t creationDisposition,
                          std::uint32_t flagsAndAttributes) override;
  bool DeviceIoControl(DeviceHandle device, std::uint32_t controlCode, void* in,
                       std::uint32_t inSize, void* out, std::uint32_t outSize,
                       std::uint32_t* bytesReturned) override;
  bool CloseHandle(DeviceHandle device) override;
  std::uint32_t GetLastError() override;
  std::uint32_t FormatMessage(std::uint32_t flags, std::uint32_t messageId,
                              std::uint32_t languageId, char* buffer,
                              std::uint32_t size) override;
};

}  // namespace fwu

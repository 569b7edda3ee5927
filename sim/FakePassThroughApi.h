// FakePassThroughApi: the pass-through seam on the host. Drive letters map to
// drive types and to virtual drives, or to failures (the open fails with a
// given error, every device control fails, the capabilities query fails or
// reports a limit). A pass-through request is read from the block bytes at
// their published offsets, run on the drive, and answered like the system
// driver does: status, sense and transfer length written back, output only up
// to the end of the sense bytes. A command the drive lets time out fails the
// device control with ERROR_SEM_TIMEOUT, as a port driver reports it. Every
// request block is recorded as received.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/PassThroughApi.h"
#include "sim/VirtualDrive.h"

namespace fwu::sim {

// Win32 error codes the double produces.
inline constexpr std::uint32_t kErrorInvalidFunction = 1;
inline constexpr std::uint32_t kErrorFileNotFound = 2;
inline constexpr std::uint32_t kErrorAccessDenied = 5;
inline constexpr std::uint32_t kErrorInvalidHandle = 6;
inline constexpr std::uint32_t kErrorNotReady = 21;
inline constexpr std::uint32_t kErrorInvalidParameter = 87;
inline constexpr std::uint32_t kErrorSemTimeout = 121;
inline constexpr std::uint32_t kErrorInsufficientBuffer = 122;
inline constexpr std::uint32_t kErrorMessageNotFound = 317;

class FakePassThroughApi : public PassThroughApi {
 public:
  FakePassThroughApi();

  // A letter with a drive type and nothing behind it opens with
  // ERROR_FILE_NOT_FOUND.
  void SetDriveType(char letter, std::uint32_t type);
  // A virtual drive behind the letter; the type becomes CD-ROM unless given.
  void AttachDrive(char letter, VirtualDrive* drive, std::uint32_t type = kDriveCdrom);
  // Opens of the letter fail with error once afterOpens opens have succeeded.
  void FailOpen(char letter, std::uint32_t error, int afterOpens = 0);
  // Every device control on the letter fails with error (pass-through and capabilities).
  void FailDeviceControl(char letter, std::uint32_t error);
  void FailCapabilities(char letter, std::uint32_t error);
  void SetMaximumTransferLength(char letter, std::uint32_t bytes);
  // Replaces or adds a system message (FormatMessage text, as Windows ends it: "\r\n").
  void SetSystemMessage(std::uint32_t code, const std::string& text);
  // Runs inside each pass-through request, after it was recorded and before
  // the drive runs it: lets a test issue a second command while one is in flight.
  std::function<void()> duringRequest;
  // Runs after the drive answered a pass-through request, on the output bytes
  // the driver wrote (size: the bytes returned): lets a test hand the
  // transport replies no drive would give, such as odd sense bytes.
  std::function<void(std::uint8_t* reply, std::uint32_t size)> editReply;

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

  // What the double saw.
  struct OpenCall {
    std::string path;
    std::uint32_t access;
    std::uint32_t shareMode;
    std::uint32_t creationDisposition;
    std::uint32_t flags;
  };
  struct Request {
    char letter;
    std::vector<std::uint8_t> block;  // the input bytes as received
    std::uintptr_t blockAddress;      // where the block lay
    std::uint32_t outSize;
  };
  const std::vector<OpenCall>& Opens() const { return opens_; }
  const std::vector<Request>& Requests() const { return requests_; }
  const std::vector<std::string>& DriveTypeQueries() const { return driveTypeQueries_; }
  int CapabilityQueries() const { return capabilityQueries_; }
  int Closes() const { return closes_; }
  int OpenHandles() const { return static_cast<int>(handles_.size()); }
  std::uint32_t LastFormatFlags() const { return lastFormatFlags_; }
  std::uint32_t LastBytesReturned() const { return lastBytesReturned_; }
  void ClearRecords();

 private:
  struct Letter {
    std::uint32_t type = kDriveNoRootDir;
    VirtualDrive* drive = nullptr;
    std::uint32_t openError = 0;
    int opensBeforeFailure = 0;
    std::uint32_t controlError = 0;
    std::uint32_t capabilitiesError = 0;
    std::uint32_t maximumTransferLength = 0x20000;
  };

  Letter& At(char letter);
  bool Fail(std::uint32_t error);
  bool PassThrough(Letter& letter, char name, void* in, std::uint32_t inSize, void* out,
                   std::uint32_t outSize, std::uint32_t* bytesReturned);

  std::map<char, Letter> letters_;
  std::map<std::uintptr_t, char> handles_;
  std::map<std::uint32_t, std::string> messages_;
  std::uintptr_t nextHandle_ = 0x100;
  std::uint32_t lastError_ = 0;
  std::uint32_t lastFormatFlags_ = 0;
  std::uint32_t lastBytesReturned_ = 0;
  std::vector<OpenCall> opens_;
  std::vector<Request> requests_;
  std::vector<std::string> driveTypeQueries_;
  int capabilityQueries_ = 0;
  int closes_ = 0;
};

}  // namespace fwu::sim

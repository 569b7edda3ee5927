// Fuzz target: the pass-through transport against a system whose every
// answer comes from the input: which letters are optical drives, which opens
// fail, each drive's transfer limit (0, below 8008h, large, or no answer),
// and for each IOCTL_SCSI_PASS_THROUGH_DIRECT a failure with any error code
// or a SCSI status, 24 sense bytes (any sense length) and any number of data
// bytes. While a request is in the system, the input may send a second,
// data-bearing command through the same transport object. Properties, beyond
// no crash: no byte is written outside a caller's buffer; a length above the
// drive's limit or the request block is refused before any system call; the
// second caller is refused with FDh, finds its buffer as it left it, reaches
// no device and leaves the request in flight byte for byte as it was; success
// only when the system said so; the kept sense and sense length are those of
// the last request that completed; every handle is closed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "drive/CommandStatus.h"
#include "drive/PassThroughTransport.h"
#include "drive/ScsiPassThrough.h"
#include "drive/TransportPeek.h"
#include "drive/UnitAttentionRetry.h"
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTransport.h"
#include "platform/PassThroughApi.h"

namespace {

using namespace fwu;

class FuzzDevices : public PassThroughApi {
 public:
  explicit FuzzDevices(fuzz::FuzzInput& input) : input_(input) { cdromLetters_ = input_.Dword(); }

  PassThroughTransport* transport = nullptr;
  int requests = 0;
  bool lastCompleted = false;
  std::uint8_t lastStatus = 0;
  std::uint8_t lastSense[kSenseInfoSize] = {};
  int openHandles = 0;

  std::uint32_t GetDriveType(const char* rootPath) override {
    const int letter = rootPath[0] - 'A';
    return letter >= 0 && letter < 26 && ((cdromLetters_ >> letter) & 1) != 0 ? kDriveCdrom
                                                                                : kDriveFixed;
  }
  DeviceHandle CreateFile(const char*, std::uint32_t, std::uint32_t, std::uint32_t,
                          std::uint32_t) override {
    lastCompleted = false;  // a new attempt starts with no sense of its own
    if (input_.Byte() == 0xFF) {
      lastError_ = input_.Dword();
      return DeviceHandle::Invalid;
    }
    ++openHandles;
    return static_cast<DeviceHandle>(0x100 + openHandles);
  }
  bool DeviceIoControl(DeviceHandle, std::uint32_t code, void* in, std::uint32_t inSize,
                       void* out, std::uint32_t outSize, std::uint32_t* bytesReturned) override {
    if (code == kIoctlScsiGetCapabilities) return Capabilities(out, outSize);
    if (code != kIoctlScsiPassThroughDirect || in != out || inSize != kRequestBlockSize ||
        outSize != kRequestBlockSize) {
      std::abort();
    }
    if (bytesReturned != nullptr) *bytesReturned = 0;
    return PassThrough(static_cast<std::uint8_t*>(in));
  }
  bool CloseHandle(DeviceHandle) override {
    if (--openHandles < 0) std::abort();
    return true;
  }
  std::uint32_t GetLastError() override { return lastError_; }
  std::uint32_t FormatMessage(std::uint32_t, std::uint32_t, std::uint32_t, char* buffer,
                              std::uint32_t size) override {
    const std::uint8_t claimed = input_.Byte();  // any count, also one past the buffer
    if (size > 0) std::memset(buffer, 'm', size);
    return claimed;
  }

 private:
  bool Capabilities(void* out, std::uint32_t outSize) {
    if (outSize != sizeof(IoScsiCapabilities)) std::abort();
    const std::uint8_t kind = input_.Byte() % 4;
    if (kind == 0) {
      lastError_ = input_.Dword();
      return false;
    }
    IoScsiCapabilities capabilities = {};
    capabilities.maximumTransferLength =
        kind == 1 ? 0 : kind == 2 ? input_.Word() % 0x8008 : input_.Dword();
    std::memcpy(out, &capabilities, sizeof capabilities);
    return true;
  }

  bool PassThrough(std::uint8_t* block) {
    ++requests;
    lastCompleted = false;
    ScsiPassThroughDirect header;
    std::memcpy(&header, block, sizeof header);
    const std::uint32_t length = header.dataTransferLength;
    if (length > kMaxPassThroughData || header.cdbLength == 0 || header.cdbLength > 16) std::abort();
    // The data area is where the pointer field says, inside the block.
    const std::uint32_t offset =
        header.dataBuffer - static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(block));
    if (offset < offsetof(PassThroughBlock, data) || offset + length > kRequestBlockSize) {
      std::abort();
    }
    if ((input_.Byte() & 0x80) != 0) SecondCaller(block);
    if ((input_.Byte() & 7) == 0) {
      lastError_ = input_.Dword();
      return false;
    }
    block[offsetof(ScsiPassThroughDirect, scsiStatus)] = (input_.Byte() & 1) != 0 ? 0 : input_.Byte();
    input_.Bytes(block + offsetof(PassThroughBlock, sense), kSenseInfoSize);
    input_.Bytes(block + offset, input_.Word() % (length + 1));
    lastCompleted = true;
    lastStatus = block[offsetof(ScsiPassThroughDirect, scsiStatus)];
    std::memcpy(lastSense, block + offsetof(PassThroughBlock, sense), kSenseInfoSize);
    return true;
  }

  // A second caller of the same transport while the request is in flight.
  void SecondCaller(const std::uint8_t* block) {
    const std::vector<std::uint8_t> before(block, block + kRequestBlockSize);
    const std::uint32_t length = 1 + input_.Byte();
    std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[length]);
    std::memset(buffer.get(), 0xA5, length);
    std::uint8_t cdb[6] = {0x12, 0, 0, 0, static_cast<std::uint8_t>(length), 0};
    const CommandRequest request = fuzz::FixedRequest(cdb, 6, buffer.get(), length, CdbDirection::In);
    const int requestsBefore = requests;
    const int handlesBefore = openHandles;
    if (transport->Send(request).status != status::kDriveInUse) std::abort();
    if (requests != requestsBefore || openHandles != handlesBefore) std::abort();
    for (std::uint32_t i = 0; i < length; ++i) {
      if (buffer[i] != 0xA5) std::abort();
    }
    if (std::memcmp(before.data(), block, kRequestBlockSize) != 0) std::abort();
  }

  fuzz::FuzzInput& input_;
  std::uint32_t cdromLetters_ = 0;
  std::uint32_t lastError_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FuzzInput input(data, size);
  FuzzDevices devices(input);
  PassThroughTransport transport(devices, 1252);
  devices.transport = &transport;
  const DriveList drives = transport.ScanDevices();
  if (devices.openHandles != 0) std::abort();
  for (int round = 0; round < 6 && !input.Empty(); ++round) {
    const std::size_t index = input.Byte() % (drives.size() + 1);
    transport.SelectDevice(index < drives.size() ? drives[index] : DriveDescription());
    const std::uint8_t slot = TransportPeek::CurrentSlot(transport);
    const fuzz::FuzzRequest command(input, kMaxPassThroughData, false);
    devices.requests = 0;
    const CommandOutcome outcome = transport.Send(command.request);
    const std::uint8_t result = outcome.status;
    if (!command.GuardKept()) std::abort();
    if (devices.openHandles != 0) std::abort();
    if (devices.requests > kUnitAttentionAttempts) std::abort();
    if (!command.CdbFits() && (result != status::kMalformedRequest || devices.requests != 0)) std::abort();
    const std::uint32_t moved = command.Moved();
    if ((moved > TransportPeek::TransferLimit(slot) || moved > kMaxPassThroughData) &&
        devices.requests != 0) {
      std::abort();
    }
    if (result == status::kSucceeded && (!devices.lastCompleted || devices.lastStatus != 0)) {
      std::abort();
    }
    if (devices.requests > 0 && devices.lastCompleted) {
      if (outcome.Asc() != devices.lastSense[12] || outcome.Ascq() != devices.lastSense[13]) {
        std::abort();
      }
      if (outcome.senseLength != static_cast<std::uint32_t>(devices.lastSense[7]) + 8) {
        std::abort();
      }
    }
  }
  return 0;
}

// The pass-through transport: the scan over the drive letters, the transfer
// limit query and the one-request path with its request block, busy marks
// and failure texts. The device slots are process-wide, as the busy marks
// must be: they guard a device against a second command from any caller.
#include "drive/PassThroughTransport.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "cp932/drive/Messages.texts"
#include "drive/AlignedData.h"
#include "drive/Cdb.h"
#include "drive/CommandStatus.h"
#include "drive/DriveModel.h"
#include "drive/StatusTexts.h"
#include "drive/UnitAttentionRetry.h"
#include "platform/CodePage.h"
#include "platform/SystemApi.h"
#include "platform/Text.h"

namespace fwu {
namespace {

struct DeviceSlot {
  char letter;  // the drive letter; 0 in a slot no scan has filled
  std::atomic<int> busy;
  std::uint32_t transferLimit;
};

// Static storage starts zeroed: until a scan fills a slot its limit is 0, which refuses any
// command that moves data.
DeviceSlot slots[kDeviceSlots];

constexpr std::uint32_t kMessageBufferSize = 80;

// The busy mark is tested and set in one step; false when it was set already.
bool MarkBusy(DeviceSlot& slot) { return slot.busy.exchange(1) == 0; }
// Every return of RunRequestUnkept after a successful MarkBusy must come through here, or the
// device stays refused as busy.
void ClearBusy(DeviceSlot& slot) { slot.busy.store(0); }

std::uint8_t DataInOf(CdbDirection direction) {
  switch (direction) {
    case CdbDirection::Out:
      return kScsiIoctlDataOut;
    case CdbDirection::In:
      return kScsiIoctlDataIn;
    // The control call is given no separate value for "no data", so None shares the unspecified
    // one; the transfer length of 0 tells them apart.
    case CdbDirection::None:
    case CdbDirection::Unspecified:
      break;
  }
  return kScsiIoctlDataUnspecified;
}

std::string Decimal(std::uint32_t code) {
  char text[16];
  // The code is printed as signed: 5 gives "5", while FFFFFFFFh gives "-1". Eleven characters at
  // most, so the buffer suffices.
  std::snprintf(text, sizeof text, "%d", static_cast<int>(code));
  return text;
}

}  // namespace

PassThroughTransport::PassThroughTransport(PassThroughApi& api, SystemApi& system)
    : api_(api), system_(&system), codePage_(0) {}

PassThroughTransport::PassThroughTransport(PassThroughApi& api, int codePage)
    : api_(api), system_(nullptr), codePage_(codePage) {}

int PassThroughTransport::CodePage() const {
  // With a SystemApi the code page is asked for on each call; without one, the value given at
  // construction stands.
  return system_ != nullptr ? system_->AnsiCodePage() : codePage_;
}

std::uint32_t PassThroughTransport::TransferLimit(std::uint8_t slot) {
  return slot < kDeviceSlots ? slots[slot].transferLimit : 0;
}

DriveList PassThroughTransport::ScanDevices() {
  DeviceSlot& probe = slots[kProbeSlot];
  currentSlot_ = kProbeSlot;
  ClearBusy(probe);
  probe.transferLimit = kDefaultTransferLimit;
  deviceCount_ = 0;
  scanText_.clear();
  DriveList drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    std::uint8_t reply[inquiry::kLength] = {};
    probe.letter = letter;
    const char root[] = {letter, ':', '\0'};
    if (api_.GetDriveType(root) != kDriveCdrom) continue;
    std::uint8_t inquiry[6] = {op::kInquiry, 0x00, 0x00, 0x00, inquiry::kLength, 0x00};
    CommandRequest request;
    request.cdb = inquiry;
    request.cdbLength = sizeof inquiry;
    request.timeoutSeconds = kPassThroughDefaultTimeout;
    request.data = reply;
    request.dataLength = inquiry::kLength;
    request.direction = CdbDirection::In;
    const CommandOutcome answer = Send(request);
    scanText_ = answer.errorText;
    if (!answer.Succeeded()) continue;
    if (!IsOpticalType(reply[0])) continue;
    if (!ProductMatches(reply)) continue;
    const int slot = static_cast<int>(drives.size());
    slots[slot].letter = letter;
    slots[slot].transferLimit = QueryTransferLimit(static_cast<std::uint8_t>(slot));
    DriveAddress address;
    address.bus = DriveBusKind::PassThrough;
    address.slot = slot;
    address.driveLetter = letter;
    drives.push_back(DescribeDrive(address, reply));
  }
  deviceCount_ = static_cast<int>(drives.size());
  return drives;
}

void PassThroughTransport::SelectDevice(const DriveDescription& drive) {
  const int slot = drive.address.slot;
  if (drive.address.bus != DriveBusKind::PassThrough || slot < 0 || slot >= deviceCount_ ||
      slots[slot].letter != drive.address.driveLetter) {
    return;
  }
  currentSlot_ = static_cast<std::uint8_t>(slot);
  lun_ = 0;
}

CommandOutcome PassThroughTransport::Send(const CommandRequest& request) {
  if (request.cdb == nullptr || request.cdbLength == 0 ||
      request.cdbLength > sizeof(ScsiPassThroughDirect::cdb)) {
    // No CDB the request block can carry: nothing is sent.
    CommandOutcome refused;
    refused.status = status::kMalformedRequest;
    refused.errorText = kInvalidCdbText;
    return refused;
  }
  return SendWithUnitAttentionRetry(request.cdb, lun_, [&] { return RunRequest(request); });
}

DeviceHandle PassThroughTransport::OpenSlot(std::uint8_t slot) {
  // A slot no scan has filled has no letter: its path names no drive.
  char path[8] = "\\\\.\\";
  if (slots[slot].letter != 0) std::snprintf(path, sizeof path, "\\\\.\\%c:", slots[slot].letter);
  return api_.CreateFile(path, kGenericRead | kGenericWrite, kFileShareRead | kFileShareWrite,
                         kOpenExisting, 0);
}

std::string PassThroughTransport::SystemMessageLine(std::uint32_t code) {
  char message[kMessageBufferSize] = {};
  const std::uint32_t stored =
      api_.FormatMessage(kFormatMessageFromSystem | kFormatMessageIgnoreInserts, code, 0, message,
                         kMessageBufferSize);
  // Nothing stored means the lookup itself failed, and the line then reports that error's number
  // in place of the message.
  if (stored == 0) {
    return "Format message failed.  Error: " + Decimal(api_.GetLastError()) + "\n";
  }
  // Whatever the call claims, the line ends inside the buffer.
  message[stored < kMessageBufferSize ? stored : kMessageBufferSize - 1] = '\0';
  return std::string(message) + "\n";
}

std::string PassThroughTransport::OpenFailureText(std::uint32_t code) {
  const Text first = {FWU_GET_HANDLE_ERROR};
  return first.In(IsJapanese(CodePage())) + Decimal(code) + "\n" + SystemMessageLine(code);
}

std::uint32_t PassThroughTransport::QueryTransferLimit(std::uint8_t slot) {
  const DeviceHandle device = OpenSlot(slot);
  scanText_ = device == DeviceHandle::Invalid ? OpenFailureText(api_.GetLastError()) : "";
  if (device == DeviceHandle::Invalid) {
    ClearBusy(slots[slot]);
    return 0;
  }
  IoScsiCapabilities capabilities = {};
  std::uint32_t returned = 0;
  const bool ok = api_.DeviceIoControl(device, kIoctlScsiGetCapabilities, nullptr, 0,
                                       &capabilities, sizeof capabilities, &returned);
  // Nothing is left to do with the handle whether or not it closes.
  (void)api_.CloseHandle(device);
  if (!ok) return kDefaultTransferLimit;
  return capabilities.maximumTransferLength < kTransferLimitCap
             ? capabilities.maximumTransferLength
             : kTransferLimitCap;
}

CommandOutcome PassThroughTransport::RunRequest(const CommandRequest& request) {
  CommandOutcome outcome;
  DeviceSlot& slot = slots[currentSlot_];
  if (!MarkBusy(slot)) {
    outcome.status = status::kDriveInUse;
    outcome.errorText = "Inuse";
    return outcome;
  }
  // A null buffer holds nothing, whatever its length says.
  std::uint8_t* const caller = request.data;
  const std::uint32_t length = caller != nullptr ? request.dataLength : 0;
  if (length > slot.transferLimit || length > kMaxPassThroughData) {
    outcome.status = status::kTransferTooLarge;
    outcome.errorText = "Buffer Too Big";
    ClearBusy(slot);
    return outcome;
  }
  const DeviceHandle device = OpenSlot(currentSlot_);
  if (device == DeviceHandle::Invalid) {
    outcome.osError = static_cast<int>(api_.GetLastError());
    outcome.errorText = OpenFailureText(static_cast<std::uint32_t>(outcome.osError));
    ClearBusy(slot);
    return outcome;
  }

  PassThroughBlock block;
  std::memset(&block, 0, sizeof block);
  std::uint8_t* data = AlignedData(block.data);
  block.sptd.length = sizeof block.sptd;
  block.sptd.targetId = 1;
  block.sptd.cdbLength = request.cdbLength;
  block.sptd.senseInfoLength = kSenseInfoSize;
  block.sptd.dataIn = DataInOf(request.direction);
  block.sptd.dataTransferLength = length;
  block.sptd.timeOutValue = kPassThroughTimeoutValue;
  block.sptd.dataBuffer = DataBufferField(data);
  block.sptd.senseInfoOffset = offsetof(PassThroughBlock, sense);
  std::memcpy(block.sptd.cdb, request.cdb, request.cdbLength);
  if (length != 0) std::memcpy(data, caller, length);

  std::uint32_t returned = 0;
  const bool ok = api_.DeviceIoControl(device, kIoctlScsiPassThroughDirect, &block, sizeof block,
                                       &block, sizeof block, &returned);
  // Taken at once: closing the handle may change the thread's last error.
  const std::uint32_t controlError = ok ? 0 : api_.GetLastError();
  if (length != 0) std::memcpy(caller, data, length);
  // Nothing is left to do with the handle whether or not it closes.
  (void)api_.CloseHandle(device);
  if (!ok) {
    outcome.osError = static_cast<int>(controlError);
    outcome.errorText = "Error opening . Error: " + Decimal(controlError) + "\n" +
                        SystemMessageLine(controlError);
    ClearBusy(slot);
    return outcome;
  }

  outcome.scsiStatus = block.sptd.scsiStatus;
  outcome.status = outcome.scsiStatus == 0 ? status::kSucceeded : status::kCommandFailed;
  // Sense byte 7 plus 8: what the drive says it gave; all 24 bytes asked for
  // are kept, so that the sense suffix can show byte 19.
  outcome.senseLength = static_cast<std::uint32_t>(block.sense[7]) + 8;
  std::memcpy(outcome.sense, block.sense, kSenseInfoSize);
  // The Windows program reads every reply whole, as it always has: a short
  // identity reply is judged on what the buffer holds. So the whole buffer
  // counts as carried, whatever DataTransferLength came back with.
  outcome.transferred = length;
  if (!outcome.Succeeded()) {
    outcome.errorText =
        ComposePassThroughErrorText(outcome.scsiStatus, outcome.sense, kSenseInfoSize, "");
  }
  ClearBusy(slot);
  return outcome;
}

}  // namespace fwu

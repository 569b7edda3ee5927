// The SG_IO transport: the scan over the optical drives sysfs lists, the
// exclusive claim for an update, and the one-request path that turns a
// finished sg_io_hdr into the command's outcome.
#include "drive/linux/SgIoTransport.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "drive/CommandStatus.h"
#include "drive/DriveModel.h"
#include "drive/StatusTexts.h"
#include "drive/UnitAttentionRetry.h"

namespace fwu {
namespace {

// On an sg node O_NONBLOCK makes an open that meets another holder's O_EXCL fail at once instead
// of waiting for it. Read-write is needed even for INQUIRY here, because the same flags serve the
// commands that ExecuteRequest sends without a claim.
constexpr int kQueryFlags = O_RDWR | O_NONBLOCK;
// O_NONBLOCK lets the sr node open with no disc in the drive, so an empty drive can still be
// claimed.
constexpr int kClaimBlockFlags = O_RDONLY | O_NONBLOCK | O_EXCL;
constexpr int kClaimGenericFlags = O_RDWR | O_NONBLOCK | O_EXCL;
// The sg driver reports its version as major * 10000 + minor * 100 + patch, so 30000 is 3.0.0, the
// first with the sg_io_hdr interface that RunOn fills in.
constexpr int kFirstSgVersion3 = 30000;
constexpr std::uint8_t kSenseBytesShown = 24;

// Host status values of the Linux SCSI midlayer that have a text of their
// own; DID_NO_CONNECT and DID_BAD_TARGET are what a selection time-out is
// on a parallel bus.
constexpr std::uint16_t kDidNoConnect = 0x01;
constexpr std::uint16_t kDidTimeOut = 0x03;
constexpr std::uint16_t kDidBadTarget = 0x04;
constexpr std::uint8_t kHostSelectionTimeout = 0x11;
// The driver byte: its low bits carry the driver's own verdict, 08h only
// says that sense bytes came back.
constexpr std::uint16_t kDriverStatusMask = 0x07;
constexpr std::uint16_t kDriverTimeout = 0x06;

int DirectionFlag(CdbDirection direction, std::uint32_t dataLength) {
  // A zero length overrides the stated direction, in step with RunOn, which then passes a null
  // data pointer.
  if (dataLength == 0) return SG_DXFER_NONE;
  switch (direction) {
    case CdbDirection::None:
      return SG_DXFER_NONE;
    case CdbDirection::Out:
      return SG_DXFER_TO_DEV;
    case CdbDirection::In:
      return SG_DXFER_FROM_DEV;
    case CdbDirection::Unspecified:
      break;
  }
  // The kernel copies the buffer to the device and the reply back over it.
  return SG_DXFER_TO_FROM_DEV;
}

// The result must fit 47 characters or it is cut. The longest text the callers build, " Status :
// Unknown Driver status:" with four hex digits, takes 36.
std::string Format(const char* format, unsigned value) {
  char text[48];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Serves as the second line of an open or SG_IO error. For errno 13 on /dev/sg1 the whole text
// reads "Get Handle Error: 13", then "/dev/sg1: Permission denied", each with a line end.
std::string SystemText(const std::string& path, int error) {
  return path + ": " + std::strerror(error) + "\n";
}

// Fixed-format sense from what the drive returned: descriptor format
// (72h/73h) keeps key, ASC and ASCQ in bytes 1 to 3 and is rewritten into
// the fixed positions that the callers, the retry and the texts read.
void KeepSense(const std::uint8_t* raw, std::uint8_t length, std::uint8_t* kept) {
  std::memset(kept, 0, kSgIoSenseSize);
  if (length == 0) return;
  // Bit 7 is not part of the response code: in fixed format it marks the information field as
  // valid, so F0h and 70h must compare alike.
  const std::uint8_t code = raw[0] & 0x7F;
  if (code == 0x72 || code == 0x73) {
    // The low bit separates current from deferred errors and is carried over: 72h becomes 70h, 73h
    // becomes 71h. Raw 72 05 26 00 is kept as 70h in byte 0, 05h in byte 2, 26h in byte 12 and 00h
    // in byte 13. The length checks leave a field zero when the drive sent too few bytes for it.
    kept[0] = static_cast<std::uint8_t>(0x70 | (code & 1));
    if (length > 1) kept[2] = raw[1] & 0x0F;
    if (length > 2) kept[12] = raw[2];
    if (length > 3) kept[13] = raw[3];
    // The additional sense length: 10 bytes after byte 7 reach byte 17, so a reader that honours
    // it finds ASC and ASCQ inside the valid part.
    kept[7] = 10;
    return;
  }
  std::memcpy(kept, raw, length);
}

std::string HostStatusText(std::uint16_t host) {
  if (host == kDidNoConnect || host == kDidBadTarget) {
    return HostAdapterStatusText(kHostSelectionTimeout);
  }
  if (host == kDidTimeOut) return AspiRequestStatusText(0x00);
  return Format("Unknown Host status:%02X", host);
}

}  // namespace

SgIoTransport::SgIoTransport(ScsiGenericApi& api, FileTreeApi& files, NodeRoots roots)
    : api_(api), files_(files), roots_(std::move(roots)) {}

SgIoTransport::~SgIoTransport() { Release(); }

DriveList SgIoTransport::ScanDevices() {
  Release();
  hasSelection_ = false;
  inventory_.clear();
  DriveList drives;
  for (const OpticalNode& node : FindOpticalNodes(files_, roots_)) {
    SgIoDevice device;
    device.node = node;
    InquireAtScan(&device);
    device.supported =
        device.inquired && IsOpticalType(device.inquiry[0]) && ProductMatches(device.inquiry);
    inventory_.push_back(device);
    if (inventory_.back().supported) drives.push_back(Describe(inventory_.size() - 1));
  }
  return drives;
}

DriveDescription SgIoTransport::Describe(std::size_t inventoryIndex) const {
  const SgIoDevice& device = inventory_[inventoryIndex];
  DriveAddress address;
  address.bus = DriveBusKind::ScsiGeneric;
  address.slot = static_cast<int>(inventoryIndex);
  address.blockPath = device.node.blockPath;
  address.genericPath = device.node.genericPath;
  return DescribeDrive(address, device.inquiry);
}

void SgIoTransport::InquireAtScan(SgIoDevice* device) {
  if (device->node.genericPath.empty()) {
    device->openError = ENODEV;
    return;
  }
  const NodeHandle node = api_.Open(device->node.genericPath.c_str(), kQueryFlags);
  if (node == NodeHandle::Invalid) {
    device->openError = api_.LastError();
    return;
  }
  int version = 0;
  if (!api_.GenericVersion(node, &version) || version < kFirstSgVersion3) {
    device->openError = ENOTTY;
    api_.Close(node);
    return;
  }
  std::uint8_t cdb[6] = {op::kInquiry, 0, 0, 0, inquiry::kLength, 0};
  const CommandOutcome outcome = SendWithUnitAttentionRetry(cdb, 0, [&] {
    return RunOn(node, device->node.genericPath, cdb, 6, device->inquiry, inquiry::kLength,
                 CdbDirection::In, kSgIoDefaultTimeout, "Inquiry");
  });
  device->inquired = outcome.Succeeded();
  if (!device->inquired) device->errorText = outcome.errorText;
  api_.Close(node);
}

void SgIoTransport::SelectDevice(const DriveDescription& drive) {
  const int slot = drive.address.slot;
  if (drive.address.bus != DriveBusKind::ScsiGeneric || slot < 0 ||
      static_cast<std::size_t>(slot) >= inventory_.size() || !inventory_[slot].supported ||
      inventory_[slot].node.blockPath != drive.address.blockPath) {
    return;
  }
  // The slot was checked against the inventory above.
  (void)SelectInventory(static_cast<std::size_t>(slot));
}

bool SgIoTransport::SelectInventory(std::size_t index) {
  if (index >= inventory_.size()) return false;
  // Selecting the same entry again keeps a claim on it, while a change of drive gives the claim up
  // first. Otherwise ExecuteRequest would go on sending to the old drive's held handle.
  if (!hasSelection_ || selected_ != index) Release();
  selected_ = index;
  hasSelection_ = true;
  return true;
}

// The pointer leads into inventory_ and is void after the next ScanDevices.
const SgIoDevice* SgIoTransport::Selected() const {
  return hasSelection_ ? &inventory_[selected_] : nullptr;
}

CommandOutcome SgIoTransport::Send(const CommandRequest& request) {
  return SendCommand(request.cdb, request.cdbLength, request.data, request.dataLength,
                     request.direction, request.timeoutSeconds, request.label);
}

CommandOutcome SgIoTransport::SendCommand(std::uint8_t* cdb, std::uint8_t cdbLength,
                                          std::uint8_t* data, std::uint32_t dataLength,
                                          CdbDirection direction, int timeoutSeconds,
                                          const char* label) {
  if (cdb == nullptr || cdbLength == 0 || cdbLength > kSgIoMaxCdbLength) {
    // No CDB the request can carry: no request is made, so nothing is sent
    // and the observer is not told.
    CommandOutcome refused;
    refused.status = status::kMalformedRequest;
    refused.errorText = AspiRequestStatusText(status::kMalformedRequest);
    return refused;
  }
  // A null buffer holds nothing, whatever its length says.
  const std::uint32_t length = data != nullptr ? dataLength : 0;
  return SendWithUnitAttentionRetry(cdb, 0, [&] {
    return ExecuteRequest(cdb, cdbLength, data, length, direction, timeoutSeconds, label);
  });
}

ClaimResult SgIoTransport::Claim() {
  Release();
  ClaimResult result;
  const SgIoDevice* device = Selected();
  if (device == nullptr) {
    result.outcome = ClaimOutcome::BlockNodeFailed;
    result.error = ENODEV;
    return result;
  }
  heldBlock_ = api_.Open(device->node.blockPath.c_str(), kClaimBlockFlags);
  if (heldBlock_ == NodeHandle::Invalid) {
    result.outcome = ClaimOutcome::BlockNodeFailed;
    result.error = api_.LastError();
    return result;
  }
  heldGeneric_ = device->node.genericPath.empty()
                     ? NodeHandle::Invalid
                     : api_.Open(device->node.genericPath.c_str(), kClaimGenericFlags);
  if (heldGeneric_ == NodeHandle::Invalid) {
    result.outcome = ClaimOutcome::GenericNodeFailed;
    result.error = device->node.genericPath.empty() ? ENODEV : api_.LastError();
    CloseHeld();
  }
  return result;
}

void SgIoTransport::Release() { CloseHeld(); }

void SgIoTransport::CloseHeld() {
  // The sg node first: closing the sr node sends the drive PREVENT ALLOW
  // MEDIUM REMOVAL 00, which should come after the last command of ours.
  if (heldGeneric_ != NodeHandle::Invalid) api_.Close(heldGeneric_);
  if (heldBlock_ != NodeHandle::Invalid) api_.Close(heldBlock_);
  // Both handles return to Invalid, which makes a second Release harmless and sends ExecuteRequest
  // back to opening the node for each command.
  heldGeneric_ = NodeHandle::Invalid;
  heldBlock_ = NodeHandle::Invalid;
}

CommandOutcome SgIoTransport::ExecuteRequest(const std::uint8_t* cdb, std::uint8_t cdbLength,
                                             std::uint8_t* data, std::uint32_t dataLength,
                                             CdbDirection direction, int timeoutSeconds,
                                             const char* label) {
  CommandOutcome refused;
  const SgIoDevice* device = Selected();
  if (device == nullptr) {
    refused.status = status::kNoSuchDevice;
    refused.errorText = AspiRequestStatusText(status::kNoSuchDevice);
    return Refused(refused, std::string(), cdb, cdbLength, dataLength, direction, label);
  }
  if (dataLength > device->node.transferLimit) {
    refused.status = status::kTransferTooLarge;
    refused.errorText = "Buffer Too Big";
    return Refused(refused, device->node.genericPath, cdb, cdbLength, dataLength, direction,
                   label);
  }
  if (heldGeneric_ != NodeHandle::Invalid) {
    return RunOn(heldGeneric_, device->node.genericPath, cdb, cdbLength, data, dataLength,
                 direction, timeoutSeconds, label);
  }
  const std::string& path = device->node.genericPath;
  const NodeHandle node = path.empty() ? NodeHandle::Invalid : api_.Open(path.c_str(), kQueryFlags);
  if (node == NodeHandle::Invalid) {
    refused.osError = path.empty() ? ENODEV : api_.LastError();
    refused.errorText = Format("Get Handle Error: %d\n", static_cast<unsigned>(refused.osError)) +
                        SystemText(path.empty() ? device->node.blockPath : path, refused.osError);
    return Refused(refused, path, cdb, cdbLength, dataLength, direction, label);
  }
  CommandOutcome outcome =
      RunOn(node, path, cdb, cdbLength, data, dataLength, direction, timeoutSeconds, label);
  api_.Close(node);
  return outcome;
}

CommandOutcome SgIoTransport::Refused(const CommandOutcome& outcome, const std::string& path,
                                      const std::uint8_t* cdb, std::uint8_t cdbLength,
                                      std::uint32_t dataLength, CdbDirection direction,
                                      const char* label) {
  if (observer_ != nullptr) {
    observer_->RequestStarting();
    observer_->RequestEnded(path, cdb, cdbLength, dataLength, direction, label,
                            SgIoRequestOutcome{outcome, nullptr, 0});
  }
  return outcome;
}

CommandOutcome SgIoTransport::RunOn(NodeHandle node, const std::string& path,
                                    const std::uint8_t* cdb, std::uint8_t cdbLength,
                                    std::uint8_t* data, std::uint32_t dataLength,
                                    CdbDirection direction, int timeoutSeconds,
                                    const char* label) {
  std::uint8_t rawSense[kSgIoSenseSize] = {};
  std::uint8_t rawSenseLength = 0;
  if (observer_ == nullptr) {
    return RunRequest(node, path, cdb, cdbLength, data, dataLength, direction, timeoutSeconds,
                      label, rawSense, &rawSenseLength);
  }
  observer_->RequestStarting();
  CommandOutcome outcome = RunRequest(node, path, cdb, cdbLength, data, dataLength, direction,
                                      timeoutSeconds, label, rawSense, &rawSenseLength);
  observer_->RequestEnded(path, cdb, cdbLength, dataLength, direction, label,
                          SgIoRequestOutcome{outcome, rawSense, rawSenseLength});
  return outcome;
}

CommandOutcome SgIoTransport::RunRequest(NodeHandle node, const std::string& path,
                                         const std::uint8_t* cdb, std::uint8_t cdbLength,
                                         std::uint8_t* data, std::uint32_t dataLength,
                                         CdbDirection direction, int timeoutSeconds,
                                         const char* label, std::uint8_t* rawSense,
                                         std::uint8_t* rawSenseLength) {
  CommandOutcome outcome;
  std::uint8_t cdbCopy[kSgIoMaxCdbLength] = {};
  std::memcpy(cdbCopy, cdb, cdbLength);
  sg_io_hdr_t header;
  std::memset(&header, 0, sizeof header);
  header.interface_id = 'S';
  header.dxfer_direction = DirectionFlag(direction, dataLength);
  header.cmd_len = cdbLength;
  header.mx_sb_len = kSgIoSenseSize;
  header.dxfer_len = dataLength;
  header.dxferp = dataLength != 0 ? data : nullptr;
  header.cmdp = cdbCopy;
  header.sbp = rawSense;
  header.timeout =
      static_cast<unsigned>(timeoutSeconds > 0 ? timeoutSeconds : kSgIoDefaultTimeout) * 1000u;

  if (api_.SendRequest(node, &header) != 0) {
    outcome.osError = api_.LastError();
    outcome.errorText = Format("SG_IO Error: %d\n", static_cast<unsigned>(outcome.osError)) +
                        SystemText(path, outcome.osError);
    return outcome;
  }

  // Bytes the device did not send are no reply: whatever the buffer held
  // before (the page just sent, an earlier answer) must not be read as one.
  std::uint32_t missing = 0;
  if (header.dxfer_direction == SG_DXFER_FROM_DEV ||
      header.dxfer_direction == SG_DXFER_TO_FROM_DEV) {
    missing = header.resid <= 0 ? 0u
                                : (static_cast<std::uint32_t>(header.resid) < dataLength
                                       ? static_cast<std::uint32_t>(header.resid)
                                       : dataLength);
    if (missing != 0) std::memset(data + (dataLength - missing), 0, missing);
  }
  outcome.transferred = dataLength - missing;
  outcome.scsiStatus = header.status;
  outcome.hostStatus = header.host_status;
  outcome.driverStatus = header.driver_status;
  *rawSenseLength = header.sb_len_wr < kSgIoSenseSize ? header.sb_len_wr : kSgIoSenseSize;
  outcome.senseLength = *rawSenseLength;
  KeepSense(rawSense, *rawSenseLength, outcome.sense);
  // The texts are built only for a failure: a command that succeeds costs
  // no allocation.
  const char* prefix = label != nullptr ? label : "";
  if (outcome.hostStatus != 0) {
    outcome.errorText = prefix + std::string(" Status : ") + HostStatusText(outcome.hostStatus);
    return outcome;
  }
  if ((outcome.driverStatus & kDriverStatusMask) == kDriverTimeout) {
    outcome.errorText = prefix + std::string(" Status : ") + AspiRequestStatusText(0x00);
    return outcome;
  }
  if ((outcome.driverStatus & kDriverStatusMask) != 0) {
    outcome.errorText =
        prefix + Format(" Status : Unknown Driver status:%02X", outcome.driverStatus);
    return outcome;
  }
  if (outcome.scsiStatus != 0) {
    outcome.errorText =
        ComposePassThroughErrorText(outcome.scsiStatus, outcome.sense, kSenseBytesShown, prefix);
    return outcome;
  }
  outcome.status = status::kSucceeded;
  return outcome;
}

}  // namespace fwu

// SgIoTransport: the drive transport of the Linux console program. It finds
// the optical drives through sysfs (drive/linux/SgIoNodes.h), asks each one
// for its INQUIRY data, and sends every CDB as one SG_IO request on the
// drive's sg node opened read-write: the kernel lets vendor commands through
// there, where the sr node and a read-only sg node refuse them, and closing
// an sg node sends the drive nothing (closing sr sends PREVENT ALLOW MEDIUM
// REMOVAL 00). The system is reached only through ScsiGenericApi, so the
// whole transport runs on the host against sim/FakeScsiGenericApi.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drive/Cdb.h"
#include "drive/Inquiry.h"
#include "drive/Transport.h"
#include "drive/linux/SgIoNodes.h"
#include "platform/FileTreeApi.h"
#include "platform/ScsiGenericApi.h"

namespace fwu {

// Every command carries its own time-out here, so the default is the time
// a command really gets: the 200 s the pass-through requests carry.
inline constexpr int kSgIoDefaultTimeout = 200;
inline constexpr std::uint8_t kSgIoSenseSize = 32;
// The longest CDB a request carries, as on the other transports.
inline constexpr std::uint8_t kSgIoMaxCdbLength = 16;

// What the scan learned of one optical drive.
struct SgIoDevice {
  OpticalNode node;
  int openError = 0;  // errno of opening the sg node at the scan; 0 when it opened
  bool inquired = false;
  std::string errorText;  // the transport's text of a failed INQUIRY or open at the scan
  std::uint8_t inquiry[inquiry::kLength] = {};
  bool supported = false;  // an optical device type with the model's product identification
};

enum class ClaimOutcome { Claimed, BlockNodeFailed, GenericNodeFailed };

// What one request came back with: the command status, and what the
// kernel and the drive said (zero where the request never reached them).
struct SgIoRequestOutcome {
  std::uint8_t result = 0;
  std::uint8_t scsiStatus = 0;
  std::uint16_t hostStatus = 0;
  std::uint16_t driverStatus = 0;
  int error = 0;                        // errno of a failed open or SG_IO
  const std::uint8_t* sense = nullptr;  // senseLength bytes as the drive gave them
  std::uint8_t senseLength = 0;
};

// Told of every request the transport makes: the scan's INQUIRY, each
// unit-attention retry, and a command refused before SG_IO, so that a trace
// misses nothing the drive saw.
class SgIoRequestObserver {
 public:
  virtual void RequestStarting() = 0;
  // path: the sg node the request went to (empty when there is none). The
  // outcome's sense stays valid only during the call.
  virtual void RequestEnded(const std::string& path, const std::uint8_t* cdb,
                            std::uint8_t cdbLength, std::uint32_t dataLength,
                            CdbDirection direction, const char* label,
                            const SgIoRequestOutcome& outcome) = 0;

 protected:
  ~SgIoRequestObserver() = default;
};

class SgIoTransport : public Transport {
 public:
  SgIoTransport(ScsiGenericApi& api, FileTreeApi& files, NodeRoots roots = NodeRoots());
  ~SgIoTransport() override;
  SgIoTransport(const SgIoTransport&) = delete;
  SgIoTransport& operator=(const SgIoTransport&) = delete;

  // Every optical drive goes into the inventory; the supported ones also
  // into the device list, whose descriptions are returned.
  DriveList ScanDevices() override;
  void SelectDevice(const DriveDescription& drive) override;
  // Sense bytes 12 and 13, in fixed format whatever format the drive used.
  void LastSense(std::uint8_t* asc, std::uint8_t* ascq) const override;
  std::string LastErrorText() const override { return errorText_; }
  // null: nobody is told.
  void SetObserver(SgIoRequestObserver* observer) { observer_ = observer; }
  int DefaultTimeout() const override { return kSgIoDefaultTimeout; }
  std::uint8_t Send(const CommandRequest& request) override;

  // One command on the selected drive with an explicit data phase, with the unit-attention retry.
  // Of a reply shorter than asked (the kernel's resid), the bytes not received are zeroed in the
  // caller's buffer. A null data buffer holds nothing: its length is taken as 0. A null CDB, or one
  // of 0 or more than 16 bytes, is refused with E0h and nothing is sent.
  std::uint8_t SendCommand(std::uint8_t* cdb, std::uint8_t cdbLength, std::uint8_t* data,
                           std::uint32_t dataLength, CdbDirection direction, int timeoutSeconds,
                           const char* label);

  // Every optical drive of the last scan, supported or not.
  const std::vector<SgIoDevice>& Inventory() const { return inventory_; }
  // Selects an inventory entry (any optical drive); false outside it.
  bool SelectInventory(std::size_t index);
  // The description of an inventory entry, as the scan gives it for the
  // device list.
  DriveDescription Describe(std::size_t inventoryIndex) const;
  // The inventory entry commands go to, or null before a selection.
  const SgIoDevice* Selected() const;

  // Holds the selected drive for an update: its sr node opened with O_EXCL
  // (refused while a disc is mounted, and nothing mounts one meanwhile) and
  // its sg node opened read-write with O_EXCL; every command then uses that
  // sg handle. LastErrno() tells why a claim failed.
  ClaimOutcome Claim();
  void Release();

  // errno of the last open or SG_IO that failed; 0 when the last command
  // reached the drive.
  int LastErrno() const { return lastErrno_; }

 private:
  std::uint8_t ExecuteRequest(const std::uint8_t* cdb, std::uint8_t cdbLength, std::uint8_t* data,
                              std::uint32_t dataLength, CdbDirection direction, int timeoutSeconds,
                              const char* label);
  // A request refused before SG_IO, told to the observer as one made.
  std::uint8_t Refused(std::uint8_t result, const std::string& path, const std::uint8_t* cdb,
                       std::uint8_t cdbLength, std::uint32_t dataLength, CdbDirection direction,
                       const char* label);
  std::uint8_t RunOn(NodeHandle node, const std::string& path, const std::uint8_t* cdb,
                     std::uint8_t cdbLength, std::uint8_t* data, std::uint32_t dataLength,
                     CdbDirection direction, int timeoutSeconds, const char* label);
  std::uint8_t RunRequest(NodeHandle node, const std::string& path, const std::uint8_t* cdb,
                          std::uint8_t cdbLength, std::uint8_t* data, std::uint32_t dataLength,
                          CdbDirection direction, int timeoutSeconds, const char* label);
  void InquireAtScan(SgIoDevice* device);
  // The outcome of the request that just ended with result.
  SgIoRequestOutcome OutcomeOf(std::uint8_t result) const;
  void CloseHeld();
  // Clears the statuses, sense and errno kept of the last request.
  void ForgetLastRequest();

  ScsiGenericApi& api_;
  FileTreeApi& files_;
  NodeRoots roots_;
  SgIoRequestObserver* observer_ = nullptr;

  std::vector<SgIoDevice> inventory_;
  std::size_t selected_ = 0;
  bool hasSelection_ = false;
  NodeHandle heldBlock_ = NodeHandle::Invalid;
  NodeHandle heldGeneric_ = NodeHandle::Invalid;

  int lastErrno_ = 0;
  std::uint8_t scsiStatus_ = 0;
  std::uint16_t hostStatus_ = 0;
  std::uint16_t driverStatus_ = 0;
  // Fixed-format sense of the last request, zeroed when each request starts.
  std::uint8_t sense_[kSgIoSenseSize] = {};
  std::uint8_t rawSense_[kSgIoSenseSize] = {};
  std::uint8_t rawSenseLength_ = 0;
  std::string errorText_;
};

}  // namespace fwu

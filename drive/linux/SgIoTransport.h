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
#include "drive/linux/LinuxDriveAccess.h"
#include "drive/linux/SgIoNodes.h"
#include "platform/FileTreeApi.h"
#include "platform/ScsiGenericApi.h"

namespace fwu {

// Every command carries its own time-out here, so the default is the time
// a command really gets: the 200 s the pass-through requests carry.
inline constexpr int kSgIoDefaultTimeout = 200;
inline constexpr std::uint8_t kSgIoSenseSize = 32;
static_assert(kSgIoSenseSize <= kOutcomeSenseSize, "the outcome holds all sense asked for");
// The longest CDB a request carries, as on the other transports.
inline constexpr std::uint8_t kSgIoMaxCdbLength = 16;

class SgIoTransport : public Transport, public LinuxDriveAccess {
 public:
  SgIoTransport(ScsiGenericApi& api, FileTreeApi& files, NodeRoots roots = NodeRoots());
  ~SgIoTransport() override;
  SgIoTransport(const SgIoTransport&) = delete;
  SgIoTransport& operator=(const SgIoTransport&) = delete;

  // Every optical drive goes into the inventory; the supported ones also
  // into the device list, whose descriptions are returned.
  DriveList ScanDevices() override;
  void SelectDevice(const DriveDescription& drive) override;
  void SetObserver(SgIoRequestObserver* observer) override { observer_ = observer; }
  int DefaultTimeout() const override { return kSgIoDefaultTimeout; }
  CommandOutcome Send(const CommandRequest& request) override;

  // One command on the selected drive with an explicit data phase, with the unit-attention retry.
  // The outcome's sense is in fixed format whatever format the drive used. Of a reply shorter than
  // asked (the kernel's resid), the bytes not received are zeroed in the caller's buffer and the
  // outcome's transferred counts the bytes that came. A null data buffer holds nothing: its length
  // is taken as 0. A null CDB, or one of 0 or more than 16 bytes, is refused with E0h and nothing
  // is sent.
  CommandOutcome SendCommand(std::uint8_t* cdb, std::uint8_t cdbLength, std::uint8_t* data,
                           std::uint32_t dataLength, CdbDirection direction, int timeoutSeconds,
                           const char* label);

  const std::vector<SgIoDevice>& Inventory() const override { return inventory_; }
  bool SelectInventory(std::size_t index) override;
  DriveDescription Describe(std::size_t inventoryIndex) const override;
  // The inventory entry commands go to, or null before a selection.
  const SgIoDevice* Selected() const;

  // Holds the selected drive for an update: its sr node opened with O_EXCL
  // (refused while a disc is mounted, and nothing mounts one meanwhile) and
  // its sg node opened read-write with O_EXCL; every command then uses that
  // sg handle. The result's error tells why a claim failed.
  ClaimResult Claim() override;
  void Release() override;

 private:
  CommandOutcome ExecuteRequest(const std::uint8_t* cdb, std::uint8_t cdbLength,
                                std::uint8_t* data, std::uint32_t dataLength,
                                CdbDirection direction, int timeoutSeconds, const char* label);
  // A request refused before SG_IO, told to the observer as one made.
  CommandOutcome Refused(const CommandOutcome& outcome, const std::string& path,
                         const std::uint8_t* cdb, std::uint8_t cdbLength,
                         std::uint32_t dataLength, CdbDirection direction, const char* label);
  CommandOutcome RunOn(NodeHandle node, const std::string& path, const std::uint8_t* cdb,
                       std::uint8_t cdbLength, std::uint8_t* data, std::uint32_t dataLength,
                       CdbDirection direction, int timeoutSeconds, const char* label);
  // rawSense: kSgIoSenseSize bytes for the sense as the drive gave it.
  CommandOutcome RunRequest(NodeHandle node, const std::string& path, const std::uint8_t* cdb,
                            std::uint8_t cdbLength, std::uint8_t* data, std::uint32_t dataLength,
                            CdbDirection direction, int timeoutSeconds, const char* label,
                            std::uint8_t* rawSense, std::uint8_t* rawSenseLength);
  void InquireAtScan(SgIoDevice* device);
  void CloseHeld();

  ScsiGenericApi& api_;
  FileTreeApi& files_;
  NodeRoots roots_;
  SgIoRequestObserver* observer_ = nullptr;

  std::vector<SgIoDevice> inventory_;
  std::size_t selected_ = 0;
  bool hasSelection_ = false;
  NodeHandle heldBlock_ = NodeHandle::Invalid;
  NodeHandle heldGeneric_ = NodeHandle::Invalid;
};

}  // namespace fwu

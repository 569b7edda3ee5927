// LinuxDriveAccess: what the console program needs of its drives beyond the
// Transport contract, all of it Linux-only: the inventory of every optical
// drive the scan found (its sr and sg nodes, the transfer limit, what its
// INQUIRY said, supported or not), selecting any of them, the exclusive
// claim for an update, and the observer every request is told to (the
// command trace). The SG_IO transport is the one implementation; cli/ holds
// this interface and the Transport contract, never the transport itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "drive/Cdb.h"
#include "drive/CommandOutcome.h"
#include "drive/DriveDescription.h"
#include "drive/Inquiry.h"
#include "drive/linux/SgIoNodes.h"

namespace fwu {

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

// How a claim ended, with the errno of the open that failed (0 when claimed).
struct ClaimResult {
  ClaimOutcome outcome = ClaimOutcome::Claimed;
  int error = 0;
};

// What one request came back with, as the trace shows it: the request's
// outcome and the sense bytes as the drive gave them (the outcome holds them
// in fixed format).
struct SgIoRequestOutcome {
  const CommandOutcome& command;
  const std::uint8_t* rawSense;  // rawSenseLength bytes
  std::uint8_t rawSenseLength;
};

// Told of every request the transport makes: the scan's INQUIRY, each
// unit-attention retry, and a command refused before SG_IO, so that a trace
// misses nothing the drive saw.
class SgIoRequestObserver {
 public:
  virtual void RequestStarting() = 0;
  // path: the sg node the request went to (empty when there is none). The
  // outcome stays valid only during the call.
  virtual void RequestEnded(const std::string& path, const std::uint8_t* cdb,
                            std::uint8_t cdbLength, std::uint32_t dataLength,
                            CdbDirection direction, const char* label,
                            const SgIoRequestOutcome& outcome) = 0;

 protected:
  ~SgIoRequestObserver() = default;
};

class LinuxDriveAccess {
 public:
  // null: nobody is told.
  virtual void SetObserver(SgIoRequestObserver* observer) = 0;
  // Every optical drive of the last scan, supported or not.
  virtual const std::vector<SgIoDevice>& Inventory() const = 0;
  // Selects an inventory entry (any optical drive) for the commands that
  // follow; false outside the inventory.
  virtual bool SelectInventory(std::size_t index) = 0;
  // The description of an inventory entry, as the scan gives it for the
  // device list.
  virtual DriveDescription Describe(std::size_t inventoryIndex) const = 0;
  // Holds the selected drive exclusively for an update, until Release.
  virtual ClaimResult Claim() = 0;
  virtual void Release() = 0;

 protected:
  ~LinuxDriveAccess() = default;
};

}  // namespace fwu

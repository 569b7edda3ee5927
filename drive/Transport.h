// The contract every drive transport keeps. DriveBus builds the CDBs and the
// labels; a transport carries one command to the selected device and turns
// what the system said into the command's whole outcome.
//
// Everything a command needs travels in its CommandRequest: the CDB (6, 10
// or 12 bytes, in the caller's array: the transport merges the logical unit
// into byte 1 there), the time-out in seconds (never 0: DriveBus has applied
// the default), the caller's data buffer with its length and direction, and
// the label of a built-in command (null for a raw CDB). A command with a null
// buffer or a length of 0 moves no data and goes with direction None.
// Nothing of one request is kept for the next, so a second caller refused
// while a command runs cannot change that command.
//
// Output: the command's CommandOutcome (drive/CommandOutcome.h), returned to
// the caller and kept nowhere in the transport, so two callers never read
// each other's status, sense or error text. A command that ends with sense
// key 6 (UNIT ATTENTION) is sent again, 7 attempts in all; the outcome is the
// last attempt's.
//
// Ownership: the data buffer belongs to the caller and must stay valid until
// Send returns; the transport copies it in and back. The transport owns its
// device list and every handle it opens.
#pragma once

#include <cstdint>
#include <string>

#include "drive/Cdb.h"
#include "drive/CommandOutcome.h"
#include "drive/DriveDescription.h"

namespace fwu {

struct CommandRequest {
  std::uint8_t* cdb = nullptr;
  std::uint8_t cdbLength = 0;            // 6, 10 or 12 from DriveBus
  int timeoutSeconds = 0;                // never 0 at the transport
  std::uint8_t* data = nullptr;          // caller's buffer, valid until Send returns
  std::uint32_t dataLength = 0;          // 0 (and data null): the command moves no data
  CdbDirection direction = CdbDirection::None;  // None without data; else DirectionOf(opcode)
  const char* label = nullptr;           // built-in commands only
};

class Transport {
 public:
  virtual ~Transport() = default;

  // Rebuilds the device list; returns a description of each supported
  // drive found, in the order of the transport's own walk.
  virtual DriveList ScanDevices() = 0;
  // Commands go to this drive from now on. A description that is not one of
  // the last scan's (another transport's, a stale or a made-up one) leaves
  // the selection as it is.
  virtual void SelectDevice(const DriveDescription& drive) = 0;
  // 3600 on the ASPI transport, 7200 on the pass-through transport.
  virtual int DefaultTimeout() const = 0;
  // One command with the unit-attention retry.
  virtual CommandOutcome Send(const CommandRequest& request) = 0;
};

}  // namespace fwu

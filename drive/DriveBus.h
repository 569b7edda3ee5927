// DriveBus: the one door to the optical drive. It builds the seven built-in
// CDBs and their labels and forwards every operation to the one transport it
// was built with (ASPI on Windows 9x, pass-through on NT; see
// drive/TransportChoice.h). Commands that move data take the caller's buffer
// and the number of bytes to move; each returns the command's whole outcome.
#pragma once

#include <cstdint>
#include <string>

#include "drive/Transport.h"

namespace fwu {

class DriveBus {
 public:
  explicit DriveBus(Transport& transport) : transport_(transport) {}
  DriveBus(const DriveBus&) = delete;
  DriveBus& operator=(const DriveBus&) = delete;

  DriveList ScanDevices();
  void SelectDevice(const DriveDescription& drive);
  // The transport every command goes through.
  const Transport& Carrier() const { return transport_; }

  CommandOutcome TestUnitReady();
  // INQUIRY with allocationLength in the CDB; allocationLength bytes move.
  CommandOutcome Inquiry(std::uint8_t* buffer, std::uint8_t allocationLength);
  CommandOutcome StartStopUnit(std::uint8_t start, std::uint8_t immediate, std::uint8_t loadEject);
  // length bytes move; it is also the CDB's allocation length.
  CommandOutcome ReceiveDiagnosticResults(std::uint8_t* buffer, std::uint16_t length);
  // parameterListLength bytes of buffer go to the drive.
  CommandOutcome SendDiagnostic(std::uint8_t selfTest, std::uint8_t* buffer,
                                std::uint16_t parameterListLength);
  CommandOutcome PreventAllowMediumRemoval(std::uint8_t prevent);
  // bufferLength bytes move, whatever count says.
  CommandOutcome Read10(std::uint8_t* buffer, std::uint32_t bufferLength, std::uint32_t lba,
                        std::uint16_t count, std::uint8_t fua, std::uint8_t relAdr);
  // Raw CDBs; timeout 0 selects the transport's default. The logical unit is
  // merged into byte 1 of the caller's array. A null data or a dataLength of
  // 0 moves no data; otherwise the direction follows the opcode.
  CommandOutcome ExecuteCdb6(std::uint8_t* cdb, int timeoutSeconds, std::uint8_t* data = nullptr,
                             std::uint32_t dataLength = 0);
  CommandOutcome ExecuteCdb10(std::uint8_t* cdb, int timeoutSeconds, std::uint8_t* data = nullptr,
                              std::uint32_t dataLength = 0);
  CommandOutcome ExecuteCdb12(std::uint8_t* cdb, int timeoutSeconds, std::uint8_t* data = nullptr,
                              std::uint32_t dataLength = 0);

 private:
  CommandOutcome Send(std::uint8_t* cdb, std::uint8_t length, int timeoutSeconds,
                      std::uint8_t* data, std::uint32_t dataLength, const char* label);

  Transport& transport_;
};

}  // namespace fwu

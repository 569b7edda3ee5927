// DriveBus: the one door to the optical drive. It builds the seven built-in
// CDBs and their labels and forwards every operation to the transport that
// the start-up chose (ASPI on Windows 9x, pass-through on NT).
#pragma once

#include <cstdint>
#include <string>

#include "drive/Transport.h"

namespace fwu {

// The 16-character INQUIRY product identification of the supported drive.
inline constexpr char kModelName[] = "OPTIC-RW QK-4410";

class DriveBus {
 public:
  DriveBus(Transport& aspi, Transport& passThrough) : aspi_(aspi), passThrough_(passThrough) {}
  DriveBus(const DriveBus&) = delete;
  DriveBus& operator=(const DriveBus&) = delete;

  // Set once by the start-up, before the first scan.
  bool usePassThrough = false;

  std::uint8_t ScanDevices();
  std::string DeviceText(int index) const;
  void SelectDevice(std::uint8_t index);
  void SetDataBuffer(std::uint8_t* buffer, std::uint32_t length);
  void LastSense(std::uint8_t* asc, std::uint8_t* ascq) const;
  std::string LastErrorText() const;

  std::uint8_t TestUnitReady();
  std::uint8_t Inquiry(std::uint8_t allocationLength);
  std::uint8_t StartStopUnit(std::uint8_t start, std::uint8_t immediate, std::uint8_t loadEject);
  std::uint8_t ReceiveDiagnosticResults(std::uint16_t allocationLength);
  std::uint8_t SendDiagnostic(std::uint8_t selfTest, std::uint16_t parameterListLength);
  std::uint8_t PreventAllowMediumRemoval(std::uint8_t prevent);
  std::uint8_t Read10(std::uint32_t lba, std::uint16_t count, std::uint8_t fua,
                      std::uint8_t relAdr);
  // Raw CDBs; timeout 0 selects the transport's default. The logical unit is
  // merged into byte 1 of the caller's array.
  std::uint8_t ExecuteCdb6(std::uint8_t* cdb, int timeoutSeconds);
  std::uint8_t ExecuteCdb10(std::uint8_t* cdb, int timeoutSeconds);
  std::uint8_t ExecuteCdb12(std::uint8_t* cdb, int timeoutSeconds);

 private:
  Transport& Active() const { return usePassThrough ? passThrough_ : aspi_; }

  Transport& aspi_;
  Transport& passThrough_;
};

}  // namespace fwu

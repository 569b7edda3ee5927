// CommandOutcome: everything one command came back with, handed to its
// caller and kept nowhere else. A transport fills in what its system told
// it: the status the program acts on, the sense bytes in fixed format, the
// device's SCSI status, the host and driver status, the OS error of a failed
// open or request, how many bytes the reply really carried, and the one
// English error line of a failed command. Fields a transport or a request
// never reached stay zero (or empty).
#pragma once

#include <cstdint>
#include <string>

#include "drive/CommandStatus.h"

namespace fwu {

// Room for the longest sense any transport asks for (SG_IO's 32 bytes).
inline constexpr std::uint8_t kOutcomeSenseSize = 32;

struct CommandOutcome {
  std::uint8_t status = status::kCommandFailed;  // 01h success; see CommandStatus.h
  // Fixed-format sense of the last attempt that reached the device.
  std::uint8_t sense[kOutcomeSenseSize] = {};
  std::uint32_t senseLength = 0;  // sense bytes the transport or the drive tells of
  std::uint8_t scsiStatus = 0;   // the target status byte
  std::uint16_t hostStatus = 0;  // host adapter (ASPI) or host (SG_IO) status
  std::uint16_t driverStatus = 0;
  int osError = 0;  // errno or system error code; 0 when the request reached the device
  // Bytes of data the reply carried, as far as the program reads them: the
  // kernel's count on SG_IO; the whole buffer on the Windows transports,
  // whose program reads every reply whole.
  std::uint32_t transferred = 0;
  std::string errorText;  // empty on success

  bool Succeeded() const { return status == status::kSucceeded; }
  std::uint8_t Asc() const { return sense[12]; }
  std::uint8_t Ascq() const { return sense[13]; }
};

}  // namespace fwu

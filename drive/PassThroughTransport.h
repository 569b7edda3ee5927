// PassThroughTransport: the drive transport of Windows 2000 and XP. It finds
// the supported drives among the drive letters, learns each one's transfer
// limit, and sends every CDB as one IOCTL_SCSI_PASS_THROUGH_DIRECT request on
// a device handle opened for that request alone. The system is reached only
// through PassThroughApi, so the whole transport runs on the host against
// sim/FakePassThroughApi.
//
// Every request holds its own buffer, length and outcome, handed back to its
// caller, so a caller refused as busy never changes the command that runs.
#pragma once

#include <cstdint>
#include <string>

#include "drive/ScsiPassThrough.h"
#include "drive/Transport.h"
#include "platform/PassThroughApi.h"

namespace fwu {

class SystemApi;

inline constexpr int kDeviceSlots = 28;
inline constexpr std::uint8_t kProbeSlot = 27;
inline constexpr std::uint32_t kDefaultTransferLimit = 65536;
inline constexpr std::uint32_t kTransferLimitCap = 131072;
inline constexpr std::uint32_t kPassThroughTimeoutValue = 200;
inline constexpr int kPassThroughDefaultTimeout = 7200;
// The error text of a request whose CDB the request block cannot carry.
inline constexpr char kInvalidCdbText[] = "Invalid SRB.";

class PassThroughTransport : public Transport {
 public:
  // The language of the open-failure text follows system.AnsiCodePage(),
  // asked when the text is composed.
  PassThroughTransport(PassThroughApi& api, SystemApi& system);
  // The same with a fixed code page.
  PassThroughTransport(PassThroughApi& api, int codePage);
  PassThroughTransport(const PassThroughTransport&) = delete;
  PassThroughTransport& operator=(const PassThroughTransport&) = delete;

  // Every CD-ROM drive letter whose drive answers INQUIRY as an optical
  // drive of the supported model, at most 26.
  DriveList ScanDevices() override;
  void SelectDevice(const DriveDescription& drive) override;
  int DefaultTimeout() const override { return kPassThroughDefaultTimeout; }
  // The label and the time-out are accepted and have no effect here: the
  // command label of this transport is always empty and every request
  // carries TimeOutValue 200. A null data buffer holds nothing: its length
  // is taken as 0. A null CDB, or one of 0 or more than 16 bytes, is refused
  // with E0h and nothing is sent.
  CommandOutcome Send(const CommandRequest& request) override;

 private:
  friend class TransportPeek;

  // The transfer limit of a slot whose device text names a drive.
  std::uint32_t QueryTransferLimit(std::uint8_t slot);
  static std::uint32_t TransferLimit(std::uint8_t slot);

  // One request on the selected slot.
  CommandOutcome RunRequest(const CommandRequest& request);
  DeviceHandle OpenSlot(std::uint8_t slot);
  std::string OpenFailureText(std::uint32_t code);
  std::string SystemMessageLine(std::uint32_t code);
  int CodePage() const;

  PassThroughApi& api_;
  SystemApi* system_;
  // The error text of the scan's last request or open (empty when it
  // succeeded), for the probes that show why a letter was left out.
  std::string scanText_;
  int codePage_;

  std::uint8_t currentSlot_ = 0;
  std::uint8_t lun_ = 0;
  int deviceCount_ = 0;
};

}  // namespace fwu

// PassThroughTransport: the drive transport of Windows 2000 and XP. It finds
// the supported drives among the drive letters, learns each one's transfer
// limit, and sends every CDB as one IOCTL_SCSI_PASS_THROUGH_DIRECT request on
// a device handle opened for that request alone. The system is reached only
// through PassThroughApi, so the whole transport runs on the host against
// sim/FakePassThroughApi.
//
// Every request holds its own buffer, length and result. Status and sense
// are reset only once the device's busy mark is taken, and kept under a lock
// when the request ends, so a caller refused as busy never changes the
// command that runs.
#pragma once

#include <cstdint>
#include <string>

#include "drive/ScsiPassThrough.h"
#include "drive/SpinLock.h"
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
  void LastSense(std::uint8_t* asc, std::uint8_t* ascq) const override;
  std::string LastErrorText() const override;
  int DefaultTimeout() const override { return kPassThroughDefaultTimeout; }
  // The label and the time-out are accepted and have no effect here: the
  // command label of this transport is always empty and every request
  // carries TimeOutValue 200. A null data buffer holds nothing: its length
  // is taken as 0. A null CDB, or one of 0 or more than 16 bytes, is refused
  // with E0h and nothing is sent.
  std::uint8_t Send(const CommandRequest& request) override;

 private:
  friend class TransportPeek;

  // The transfer limit of a slot whose device text names a drive.
  std::uint32_t QueryTransferLimit(std::uint8_t slot);
  std::uint32_t SenseLength() const;
  static std::uint32_t TransferLimit(std::uint8_t slot);

  // What one request learnt; kept when the request ends.
  struct RequestOutcome {
    bool refusedBusy = false;
    std::uint8_t targetStatus = 0;
    std::uint32_t senseLength = 0;
    std::uint8_t sense[kSenseInfoSize] = {};
    std::string errorText;
  };

  // One request; its outcome is kept before it returns.
  std::uint8_t RunRequest(const CommandRequest& request, RequestOutcome* outcome);
  std::uint8_t RunRequestUnkept(const CommandRequest& request, RequestOutcome* outcome);
  void Keep(const RequestOutcome& outcome);
  DeviceHandle OpenSlot(std::uint8_t slot);
  std::string OpenFailureText(std::uint32_t code);
  std::string SystemMessageLine(std::uint32_t code);
  int CodePage() const;

  PassThroughApi& api_;
  SystemApi* system_;
  int codePage_;

  std::uint8_t currentSlot_ = 0;
  std::uint8_t lun_ = 0;
  std::uint32_t senseLength_ = 0;
  // All 24 sense bytes the request asks for, so that the sense suffix can
  // show byte 19; zeroed when each request starts.
  std::uint8_t sense_[kSenseInfoSize] = {};
  std::string errorText_;
  // Guards the kept status, sense and error text above.
  mutable SpinLock keptLock_;
  int deviceCount_ = 0;
};

}  // namespace fwu

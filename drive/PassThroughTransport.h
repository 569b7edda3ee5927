// PassThroughTransport: the drive transport of Windows 2000 and XP. It finds
// the supported drives among the drive letters, learns each one's transfer
// limit, and sends every CDB as one IOCTL_SCSI_PASS_THROUGH_DIRECT request on
// a device handle opened for that request alone. The system is reached only
// through PassThroughApi, so the whole transport runs on the host against
// sim/FakePassThroughApi.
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
inline constexpr int kMaxListedDrives = 26;
inline constexpr std::uint32_t kDefaultTransferLimit = 65536;
inline constexpr std::uint32_t kTransferLimitCap = 131072;
inline constexpr std::uint32_t kPassThroughTimeoutValue = 200;
inline constexpr int kPassThroughDefaultTimeout = 7200;

class PassThroughTransport : public Transport {
 public:
  // The language of the open-failure text follows system.AnsiCodePage(),
  // asked when the text is composed.
  PassThroughTransport(PassThroughApi& api, SystemApi& system);
  // The same with a fixed code page.
  PassThroughTransport(PassThroughApi& api, int codePage);
  PassThroughTransport(const PassThroughTransport&) = delete;
  PassThroughTransport& operator=(const PassThroughTransport&) = delete;

  std::uint8_t ScanDevices() override;
  // Empty for an index outside the last scan's list.
  std::string DeviceText(int index) const override;
  // An index outside the last scan's list is ignored.
  void SelectDevice(std::uint8_t index) override;
  // A null buffer holds nothing: its length is taken as 0.
  void SetDataBuffer(std::uint8_t* buffer, std::uint32_t length) override;
  void LastSense(std::uint8_t* asc, std::uint8_t* ascq) const override;
  std::string LastErrorText() const override { return errorText_; }
  int DefaultTimeout() const override { return kPassThroughDefaultTimeout; }
  // The label and the time-out are accepted and have no effect here: the
  // command label of this transport is always empty and every request
  // carries TimeOutValue 200.
  std::uint8_t Send(const CommandRequest& request) override;

  // One request for one CDB, without retry.
  std::uint8_t ExecuteRequest(const std::uint8_t* cdb, std::uint8_t cdbLength, bool carriesData);
  // The transfer limit of a slot whose device text names a drive.
  std::uint32_t QueryTransferLimit(std::uint8_t slot);

  std::uint8_t CurrentSlot() const { return currentSlot_; }
  // Sense byte 7 plus 8 of the last request that completed.
  std::uint32_t SenseLength() const { return senseLength_; }
  static std::uint32_t TransferLimit(std::uint8_t slot);

 private:
  std::uint8_t SendCdb(std::uint8_t* cdb, std::uint8_t cdbLength, bool carriesData);
  DeviceHandle OpenSlot(std::uint8_t slot);
  std::string OpenFailureText(std::uint32_t code);
  std::string SystemMessageLine(std::uint32_t code);
  int CodePage() const;

  PassThroughApi& api_;
  SystemApi* system_;
  int codePage_;

  std::uint8_t currentSlot_ = 0;
  std::uint8_t lun_ = 0;
  std::uint8_t targetStatus_ = 0;
  std::uint8_t* dataBuffer_ = nullptr;
  std::uint32_t dataLength_ = 0;
  std::uint32_t senseLength_ = 0;
  // All 24 sense bytes the request asks for, so that the sense suffix can
  // show byte 19; zeroed when each request starts.
  std::uint8_t sense_[kSenseInfoSize] = {};
  std::string errorText_;
  int deviceCount_ = 0;
};

}  // namespace fwu

// CommandTrace: the transport the console program's drive bus talks to. It
// hands every call to the SG_IO transport unchanged and, when asked, writes
// one line per command (label, CDB, data phase, the statuses, the sense
// bytes as the drive gave them and the time) to standard error (-v) and to
// the log (--log).
#pragma once

#include <cstdint>
#include <string>

#include "drive/Transport.h"
#include "drive/linux/SgIoTransport.h"
#include "platform/ConsoleSystemApi.h"

namespace fwu::cli {

class CommandTrace : public Transport {
 public:
  CommandTrace(SgIoTransport& transport, ConsoleSystemApi& system)
      : transport_(transport), system_(system) {}

  void SetOutputs(bool toStandardError, bool toLog) {
    toStandardError_ = toStandardError;
    toLog_ = toLog;
  }

  std::uint8_t ScanDevices() override { return transport_.ScanDevices(); }
  std::string DeviceText(int index) const override { return transport_.DeviceText(index); }
  void SelectDevice(std::uint8_t index) override { transport_.SelectDevice(index); }
  void LastSense(std::uint8_t* asc, std::uint8_t* ascq) const override {
    transport_.LastSense(asc, ascq);
  }
  std::string LastErrorText() const override { return transport_.LastErrorText(); }
  int DefaultTimeout() const override { return transport_.DefaultTimeout(); }
  std::uint8_t Send(const CommandRequest& request) override;

  // The trace line of a command that ended with this status.
  std::string Line(const CommandRequest& request, std::uint8_t result,
                   std::uint64_t milliseconds) const;

 private:
  SgIoTransport& transport_;
  ConsoleSystemApi& system_;
  bool toStandardError_ = false;
  bool toLog_ = false;
};

}  // namespace fwu::cli

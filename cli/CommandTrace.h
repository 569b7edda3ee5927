// CommandTrace: the console program's record of every request the SG_IO
// transport makes, the scan's INQUIRY and each retry included. When asked,
// it writes one line per command (label, CDB, data phase, the statuses, the
// sense bytes as the drive gave them and the time) to standard error (-v)
// and to the log (--log), from the outcome the transport hands it.
#pragma once

#include <cstdint>
#include <string>

#include "drive/linux/LinuxDriveAccess.h"
#include "platform/ConsoleSystemApi.h"

namespace fwu::cli {

class CommandTrace : public SgIoRequestObserver {
 public:
  explicit CommandTrace(ConsoleSystemApi& system) : system_(system) {}

  void SetOutputs(bool toStandardError, bool toLog) {
    toStandardError_ = toStandardError;
    toLog_ = toLog;
  }

  void RequestStarting() override;
  void RequestEnded(const std::string& path, const std::uint8_t* cdb, std::uint8_t cdbLength,
                    std::uint32_t dataLength, CdbDirection direction, const char* label,
                    const SgIoRequestOutcome& outcome) override;

 private:
  // The trace line of a command that ended with this status.
  std::string Line(const std::string& path, const std::uint8_t* cdb, std::uint8_t cdbLength,
                   std::uint32_t dataLength, CdbDirection direction, const char* label,
                   const SgIoRequestOutcome& outcome, std::uint64_t milliseconds) const;

  ConsoleSystemApi& system_;
  bool toStandardError_ = false;
  bool toLog_ = false;
  std::uint64_t started_ = 0;
};

}  // namespace fwu::cli

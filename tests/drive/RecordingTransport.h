// A Transport that records what DriveBus hands it, for the DriveBus tests:
// the CDB bytes as they stood when Send was called, the time-out, the data
// buffer with its length and direction, and the label.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "drive/Transport.h"

namespace fwu::test {

class RecordingTransport : public Transport {
 public:
  explicit RecordingTransport(int defaultTimeout) : defaultTimeout_(defaultTimeout) {}

  struct Sent {
    std::vector<std::uint8_t> cdb;
    const std::uint8_t* cdbPointer;
    int timeoutSeconds;
    const std::uint8_t* data;
    std::uint32_t dataLength;
    CdbDirection direction;
    bool hasLabel;
    std::string label;
  };
  std::vector<Sent> sent;
  std::vector<std::string> calls;
  std::uint8_t sendResult = 0x01;

  // Three drives, each product naming its slot and this transport.
  DriveList ScanDevices() override {
    calls.push_back("ScanDevices");
    DriveList drives(3);
    for (int slot = 0; slot < 3; ++slot) {
      drives[slot].address.slot = slot;
      drives[slot].product =
          "entry " + std::to_string(slot) + " of " + std::to_string(defaultTimeout_);
    }
    return drives;
  }
  void SelectDevice(const DriveDescription& drive) override {
    calls.push_back("SelectDevice " + std::to_string(drive.address.slot));
  }
  int DefaultTimeout() const override { return defaultTimeout_; }
  // The outcome names this transport: its sense ASC and ASCQ are the high
  // and low byte of the default time-out, its text "error of" it.
  CommandOutcome Send(const CommandRequest& request) override {
    sent.push_back({std::vector<std::uint8_t>(request.cdb, request.cdb + request.cdbLength),
                    request.cdb, request.timeoutSeconds, request.data, request.dataLength,
                    request.direction,
                    request.label != nullptr, request.label != nullptr ? request.label : ""});
    CommandOutcome outcome;
    outcome.status = sendResult;
    outcome.sense[12] = static_cast<std::uint8_t>(defaultTimeout_ >> 8);
    outcome.sense[13] = static_cast<std::uint8_t>(defaultTimeout_);
    outcome.errorText = "error of " + std::to_string(defaultTimeout_);
    outcome.transferred = request.dataLength;
    return outcome;
  }

 private:
  int defaultTimeout_;
};

}  // namespace fwu::test

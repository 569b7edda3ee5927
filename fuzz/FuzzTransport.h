// A transport that answers every command from the fuzz input: its status, its
// sense bytes and as much reply data as the input says (a short reply leaves
// the rest of the caller's buffer as it was). Like the real transports it
// reads and writes the request's whole buffer, so a length that does not fit
// the caller's buffer shows in the sanitizer. It notes whether any command
// failed and counts the commands of each opcode, sent and completed.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "drive/CommandStatus.h"
#include "drive/Transport.h"
#include "fuzz/FuzzInput.h"

namespace fwu::fuzz {

class FuzzTransport : public Transport {
 public:
  explicit FuzzTransport(FuzzInput& input) : input_(input) {}

  // Up to three drives whose INQUIRY bytes come from the input.
  DriveList ScanDevices() override {
    DriveList drives;
    const int count = input_.Byte() % 4;
    for (int i = 0; i < count; ++i) {
      std::uint8_t reply[inquiry::kLength];
      std::memset(reply, ' ', sizeof reply);
      input_.Bytes(reply, sizeof reply);
      DriveAddress address;
      address.slot = i;
      address.hostAdapter = static_cast<std::uint8_t>(i % 7);
      drives.push_back(DescribeDrive(address, reply));
    }
    listed = drives.size();
    return drives;
  }
  void SelectDevice(const DriveDescription&) override {}
  int DefaultTimeout() const override { return 7200; }

  CommandOutcome Send(const CommandRequest& request) override {
    ++commands;
    const std::uint8_t first = input_.Empty() ? status::kError : input_.Byte();
    // Half the answers succeed, the others carry any status byte at all.
    const std::uint8_t result = (first & 1) != 0 ? status::kComplete : first;
    CommandOutcome outcome;
    outcome.status = result;
    outcome.senseLength = kFuzzSenseLength;
    if (result != status::kComplete) {
      input_.Bytes(outcome.sense, kFuzzSenseLength);
      outcome.errorText = "fuzz";
    }
    outcome.transferred = request.data != nullptr ? request.dataLength : 0;
    const std::uint32_t length = request.dataLength;
    if (request.data != nullptr && length > 0) {
      std::vector<std::uint8_t> copy(request.data, request.data + length);
      const std::size_t reply = input_.Byte();
      input_.Bytes(copy.data(), reply < length ? reply : length);
      std::memcpy(request.data, copy.data(), length);
    }
    if (result != status::kComplete) anyFailed = true;
    if (request.cdb != nullptr) {
      ++sent[request.cdb[0]];
      if (result == status::kComplete) ++completed[request.cdb[0]];
    }
    return outcome;
  }

  int commands = 0;
  bool anyFailed = false;
  std::size_t listed = 0;  // drives of the last scan
  int sent[256] = {};       // by opcode
  int completed[256] = {};  // by opcode, status 01h

 private:
  static constexpr std::uint8_t kFuzzSenseLength = 14;
  FuzzInput& input_;
};

}  // namespace fwu::fuzz

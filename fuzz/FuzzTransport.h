// A transport that answers every command from the fuzz input: its status, its
// sense bytes and as much reply data as the input says (a short reply leaves
// the rest of the caller's buffer as it was). Like the real transports it
// reads and writes the request's whole buffer, so a length that does not fit
// the caller's buffer shows in the sanitizer. It notes whether any command
// failed and counts the commands of each opcode, sent and completed.
//
// Beside it, the requests the transport targets send: a command whose every
// field comes from the input (FuzzRequest) and a fixed one (FixedRequest).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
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
    const std::uint8_t first = input_.Empty() ? status::kCommandFailed : input_.Byte();
    // Half the answers succeed, the others carry any status byte at all.
    const std::uint8_t result = (first & 1) != 0 ? status::kSucceeded : first;
    CommandOutcome outcome;
    outcome.status = result;
    outcome.senseLength = kFuzzSenseLength;
    if (result != status::kSucceeded) {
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
    if (result != status::kSucceeded) anyFailed = true;
    if (request.cdb != nullptr) {
      ++sent[request.cdb[0]];
      if (result == status::kSucceeded) ++completed[request.cdb[0]];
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

// A command read from the input: a CDB of any length (0 to 17, of which at
// most 16 bytes exist), a data length up to 63 bytes past maxLength, one
// request in eight with a null buffer, any direction. The buffer is a heap
// block with one guard byte after the length, so that a write past the
// caller's length shows as a changed guard as well as in the sanitizer.
class FuzzRequest {
 public:
  // fuzzedTimeout: a time-out of 1 to 4 s from the input, else 10 s.
  FuzzRequest(FuzzInput& input, std::uint32_t maxLength, bool fuzzedTimeout) {
    input.Bytes(cdb_, sizeof cdb_);
    request.cdb = cdb_;
    request.cdbLength = input.Byte() % 18;
    request.dataLength = input.Word() % (maxLength + 64);
    const bool nullData = (input.Byte() & 7) == 0;
    buffer_.reset(new std::uint8_t[request.dataLength + 1]);
    std::memset(buffer_.get(), kGuard, request.dataLength + 1);
    request.data = nullData ? nullptr : buffer_.get();
    request.timeoutSeconds = fuzzedTimeout ? 1 + input.Byte() % 4 : 10;
    request.direction = static_cast<CdbDirection>(input.Byte() % 4);
  }

  bool CdbFits() const { return request.cdbLength > 0 && request.cdbLength <= 16; }
  // The bytes the command may move: none with a null buffer.
  std::uint32_t Moved() const { return request.data == nullptr ? 0 : request.dataLength; }
  bool GuardKept() const { return buffer_[request.dataLength] == kGuard; }

  CommandRequest request;

 private:
  static constexpr std::uint8_t kGuard = 0x5A;
  std::uint8_t cdb_[16] = {};
  std::unique_ptr<std::uint8_t[]> buffer_;
};

// A command of the caller's CDB with a time-out of 10 s, and data when given.
inline CommandRequest FixedRequest(std::uint8_t* cdb, std::uint8_t cdbLength,
                                   std::uint8_t* data = nullptr, std::uint32_t dataLength = 0,
                                   CdbDirection direction = CdbDirection::None) {
  CommandRequest request;
  request.cdb = cdb;
  request.cdbLength = cdbLength;
  request.timeoutSeconds = 10;
  request.data = data;
  request.dataLength = dataLength;
  request.direction = direction;
  return request;
}

}  // namespace fwu::fuzz

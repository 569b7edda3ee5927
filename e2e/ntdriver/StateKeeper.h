// Keeps the virtual drive's state in step with the driver's state file.
// Wine ends the device host a few seconds after the last program ends and at
// every restart, so the drive must find its firmware and received image in
// the file when the driver starts again. The keeper remembers the bytes last
// written (or loaded) and hands out the drive's state only when it differs,
// so the glue writes the file after the requests that changed something and
// not after every request. Freestanding: fixed buffers, no library calls.
#pragma once

#include <cstdint>

#include "sim/VirtualDrive.h"

namespace fwu::ntdriver {

class StateKeeper {
 public:
  // Where the glue reads the state file before Load.
  std::uint8_t* LoadBuffer(std::uint32_t* capacity) {
    *capacity = sizeof written_;
    return written_;
  }

  // Gives the drive the first length bytes of the load buffer; false (and
  // the drive as it was) when they are not a state the drive wrote.
  bool Load(sim::VirtualDrive& drive, std::uint32_t length) {
    writtenLength_ = 0;
    if (length == 0 || length > sizeof written_ || !drive.LoadState(written_, length)) return false;
    writtenLength_ = length;
    return true;
  }

  // The drive's state when it differs from the bytes last written, else null.
  const std::uint8_t* Changed(const sim::VirtualDrive& drive, std::uint32_t* length) {
    currentLength_ = drive.SaveState(current_, sizeof current_);
    if (currentLength_ == 0 || Same()) return nullptr;
    *length = currentLength_;
    return current_;
  }

  // The glue stored what Changed handed out.
  void Written() {
    for (std::uint32_t i = 0; i < currentLength_; ++i) written_[i] = current_[i];
    writtenLength_ = currentLength_;
  }

 private:
  bool Same() const {
    if (currentLength_ != writtenLength_) return false;
    for (std::uint32_t i = 0; i < currentLength_; ++i) {
      if (current_[i] != written_[i]) return false;
    }
    return true;
  }

  std::uint8_t written_[sim::kStateSize] = {};
  std::uint32_t writtenLength_ = 0;
  std::uint8_t current_[sim::kStateSize] = {};
  std::uint32_t currentLength_ = 0;
};

}  // namespace fwu::ntdriver

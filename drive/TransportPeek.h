// TransportPeek: what the host tests, the fuzz targets and the e2e probes
// read of a transport beyond the Transport contract (the ASPI selection,
// label and parked requests; the pass-through slot, the scan's error text
// and transfer limits). The program itself never includes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "drive/AspiTransport.h"
#include "drive/PassThroughTransport.h"

namespace fwu {

class TransportPeek {
 public:
  // The layer handle and both entry points are present.
  static bool Initialised(const AspiTransport& t) { return t.Initialised(); }
  static std::uint8_t HostAdapterCount(const AspiTransport& t) { return t.hostAdapterCount_; }
  static std::uint8_t SelectedHostAdapter(const AspiTransport& t) { return t.hostAdapter_; }
  static std::uint8_t SelectedTarget(const AspiTransport& t) { return t.target_; }
  static std::string CommandLabel(const AspiTransport& t) {
    SpinGuard guard(t.labelLock_);
    return t.commandLabel_;
  }
  // Requests that timed out and that the layer has not finished yet.
  static std::size_t ParkedRequests(AspiTransport& t) { return t.ParkedRequests(); }

  static std::uint8_t CurrentSlot(const PassThroughTransport& t) { return t.currentSlot_; }
  // The error text of the last scan's last request or open.
  static std::string ScanText(const PassThroughTransport& t) { return t.scanText_; }
  static std::uint32_t TransferLimit(std::uint8_t slot) {
    return PassThroughTransport::TransferLimit(slot);
  }
};

}  // namespace fwu

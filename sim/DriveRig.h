// Drives behind both transports, as one process of the program reaches them:
// the ASPI layer double with the drives at host adapter 0, target ids 0, 1,
// ... (9x), the pass-through double with them behind consecutive drive
// letters or letters of the caller's choice (NT), both real transports over
// the given system, and the DriveBus over the one the system's version
// chooses (drive/TransportChoice.h). The whole-program machine builds every
// start's drives this way; the reliability tests, the transport rigs of the
// guard and concurrency tests, the update and main-window tests and the
// benchmarks on the test doubles use it too.
#pragma once

#include <cstdint>
#include <memory>

#include "drive/AspiTransport.h"
#include "drive/DriveBus.h"
#include "drive/PassThroughTransport.h"
#include "platform/SystemApi.h"
#include "sim/FakeAspiApi.h"
#include "sim/FakePassThroughApi.h"
#include "sim/VirtualDrive.h"
#include "app/AspiMessages.h"

namespace fwu::sim {

// A drive of the model with this identity, as the device list and the
// identity query show it; the rest as DriveConfig starts.
DriveConfig DriveWith(const char* revision, const char* vendor = "VANTRIX ",
                      const char* tag = "pm", std::uint8_t level = 0x20);

class DriveRig {
 public:
  // system must outlive the rig; the first drive attached gets firstLetter.
  explicit DriveRig(SystemApi& system, char firstLetter = 'D');
  ~DriveRig();
  DriveRig(const DriveRig&) = delete;
  DriveRig& operator=(const DriveRig&) = delete;

  // The seam doubles: set them up, and attach every drive, before the
  // transports are built.
  FakeAspiApi aspi;
  FakePassThroughApi passThrough;
  // The next drive: the next target id of host adapter 0, the next letter.
  void Attach(VirtualDrive& drive);
  // The next target id of host adapter 0, on the given letter (in any
  // order); the letters Attach(drive) gives go on from where they were.
  void Attach(VirtualDrive& drive, char letter);

  // Built on first use of any of them, over the doubles as they are then
  // (the ASPI transport loads the layer on the 9x family only).
  AspiTransport& Aspi();
  PassThroughTransport& PassThrough();
  DriveBus& Bus();
  // Scans and selects the first drive found; false when none is.
  bool Ready();

 private:
  void Build();

  SystemApi& system_;
  AspiMessages aspiMessages_;
  char nextLetter_;
  std::uint8_t nextTarget_ = 0;
  std::unique_ptr<AspiTransport> aspiTransport_;
  std::unique_ptr<PassThroughTransport> passThroughTransport_;
  std::unique_ptr<DriveBus> bus_;
};

}  // namespace fwu::sim

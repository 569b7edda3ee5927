// Drives behind both transports and the bus the system chooses.
#include "sim/DriveRig.h"

#include <cstring>

#include "drive/TransportChoice.h"

namespace fwu::sim {

namespace {

void CopyText(char* out, std::size_t size, const char* text) {
  std::memset(out, 0, size);
  std::strncpy(out, text, size - 1);
}

}  // namespace

DriveConfig DriveWith(const char* revision, const char* vendor, const char* tag,
                      std::uint8_t level) {
  DriveConfig config;
  CopyText(config.revision, sizeof(config.revision), revision);
  CopyText(config.vendor, sizeof(config.vendor), vendor);
  CopyText(config.tag, sizeof(config.tag), tag);
  config.level = level;
  return config;
}

DriveRig::DriveRig(SystemApi& system, char firstLetter)
    : system_(system), aspiMessages_(system), nextLetter_(firstLetter) {}

// The bus goes before the transports it uses.
DriveRig::~DriveRig() = default;

void DriveRig::Attach(VirtualDrive& drive) { Attach(drive, nextLetter_++); }

void DriveRig::Attach(VirtualDrive& drive, char letter) {
  aspi.Attach(0, nextTarget_++, &drive);
  passThrough.AttachDrive(letter, &drive);
}

void DriveRig::Build() {
  if (bus_) return;
  aspiTransport_ = std::make_unique<AspiTransport>(aspi, system_, aspiMessages_);
  passThroughTransport_ = std::make_unique<PassThroughTransport>(passThrough, system_);
  bus_ = std::make_unique<DriveBus>(
      ChooseTransport(system_, *aspiTransport_, *passThroughTransport_));
}

AspiTransport& DriveRig::Aspi() {
  Build();
  return *aspiTransport_;
}

PassThroughTransport& DriveRig::PassThrough() {
  Build();
  return *passThroughTransport_;
}

DriveBus& DriveRig::Bus() {
  Build();
  return *bus_;
}

bool DriveRig::Ready() {
  const DriveList drives = Bus().ScanDevices();
  if (drives.empty()) return false;
  bus_->SelectDevice(drives.front());
  return true;
}

}  // namespace fwu::sim

// SysfsFixture: a small tree laid out like /sys and /dev in a temporary
// folder, for the code that reads sysfs through the real file tree
// forwarder: optical drives (sr node, device folder with its identification
// and scsi_generic entry, queue limits; on a SATA port or behind a USB
// bridge, through a device link as sysfs has it), power supplies, and empty
// files for the device nodes. The folder goes when the fixture does.
#pragma once

#include <cstdint>
#include <string>

#include "drive/linux/SgIoNodes.h"

namespace fwu::sim {

struct OpticalEntry {
  std::string name = "sr0";
  std::string generic = "sg0";  // empty: no sg node bound
  std::string vendor = "VANTRIX ";
  std::string model = "OPTIC-RW QK-4410";
  std::string revision = "1A12";
  // 0 leaves the queue file out.
  std::uint32_t maxHwSectorsKb = 1280;
  std::uint32_t maxSegments = 256;
  bool behindUsbBridge = false;
};

class SysfsFixture {
 public:
  SysfsFixture();
  ~SysfsFixture();
  SysfsFixture(const SysfsFixture&) = delete;
  SysfsFixture& operator=(const SysfsFixture&) = delete;

  NodeRoots Roots() const { return roots_; }
  const std::string& Folder() const { return folder_; }

  void AddOptical(const OpticalEntry& entry);
  // Any other block device (a disk, a loop device), which the scan must pass over.
  void AddBlock(const std::string& name);
  // online: for a mains supply; status: for a battery ("Discharging", ...).
  // An empty scope leaves the attribute out, as older kernels do.
  void AddPowerSupply(const std::string& name, const std::string& type, const std::string& online,
                      const std::string& status, const std::string& scope = "");
  // An empty file standing for a device node, so that paths exist.
  void AddDevNode(const std::string& name);
  void WriteFile(const std::string& relative, const std::string& text);

 private:
  std::string folder_;
  NodeRoots roots_;
  int nextHost_ = 0;
};

}  // namespace fwu::sim

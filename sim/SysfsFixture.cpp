// Writes the fixture tree with std::filesystem.
#include "sim/SysfsFixture.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>

namespace fwu::sim {

namespace fs = std::filesystem;

// Builds a throwaway directory tree that sysfs-reading code can be pointed at through Roots(). The
// constructor picks the folder and creates the sys and dev branches; the Add methods then turn a
// device description into attribute files and nodes, with WriteFile taking paths relative to the
// folder. The host counter is shared state: every AddOptical call uses up one number, so two
// drives never share a device folder.
SysfsFixture::SysfsFixture() {
  std::string pattern = (fs::temp_directory_path() / "qk4410upd-sysfs-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern has to be writable and holds the real
  // folder name afterwards.
  if (::mkdtemp(pattern.data()) != nullptr) folder_ = pattern;
  roots_.sys = folder_ + "/sys";
  roots_.dev = folder_ + "/dev";
  fs::create_directories(roots_.sys + "/class/block");
  fs::create_directories(roots_.dev);
}

SysfsFixture::~SysfsFixture() {
  std::error_code ignored;  // a fixture left behind in the temporary folder harms no run
  fs::remove_all(folder_, ignored);
}

void SysfsFixture::WriteFile(const std::string& relative, const std::string& text) {
  const fs::path path = fs::path(folder_) / relative;
  // An ofstream creates the file but not its folders, so the parents come first.
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

void SysfsFixture::AddOptical(const OpticalEntry& entry) {
  const int host = nextHost_++;
  const std::string address = std::to_string(host) + ":0:0:0";
  const std::string parent = entry.behindUsbBridge
                                 ? "sys/devices/pci0000:00/0000:00:14.0/usb2/2-1/2-1:1.0/host"
                                 : "sys/devices/pci0000:00/0000:00:1f.2/ata";
  // The first SATA drive gets host 0 and ends in ata1/host0/target0:0:0/0:0:0:0.
  const std::string device = parent + std::to_string(host + 1) + "/host" + std::to_string(host) +
                             "/target" + std::to_string(host) + ":0:0/" + address;
  WriteFile(device + "/type", "5\n");
  WriteFile(device + "/vendor", entry.vendor + "\n");
  WriteFile(device + "/model", entry.model + "\n");
  WriteFile(device + "/rev", entry.revision + "\n");
  if (!entry.generic.empty()) {
    fs::create_directories(fs::path(folder_) / device / "scsi_generic" / entry.generic);
    AddDevNode(entry.generic);
  }
  const std::string block = "sys/class/block/" + entry.name;
  fs::create_directories(fs::path(folder_) / block);
  // The block folder must exist before the link goes into it. A second entry with the same name
  // throws here, because the link is already there.
  fs::create_symlink(fs::path(folder_) / device, fs::path(folder_) / block / "device");
  if (entry.maxHwSectorsKb != 0) {
    WriteFile(block + "/queue/max_hw_sectors_kb", std::to_string(entry.maxHwSectorsKb) + "\n");
  }
  if (entry.maxSegments != 0) {
    WriteFile(block + "/queue/max_segments", std::to_string(entry.maxSegments) + "\n");
  }
  AddDevNode(entry.name);
}

void SysfsFixture::AddBlock(const std::string& name) {
  WriteFile("sys/class/block/" + name + "/queue/max_hw_sectors_kb", "512\n");
  AddDevNode(name);
}

void SysfsFixture::AddPowerSupply(const std::string& name, const std::string& type,
                                  const std::string& online, const std::string& status,
                                  const std::string& scope) {
  const std::string supply = "sys/class/power_supply/" + name;
  WriteFile(supply + "/type", type + "\n");
  // An empty argument leaves the file out, so the reader meets a missing attribute and not a blank
  // one.
  if (!online.empty()) WriteFile(supply + "/online", online + "\n");
  if (!status.empty()) WriteFile(supply + "/status", status + "\n");
  if (!scope.empty()) WriteFile(supply + "/scope", scope + "\n");
}

void SysfsFixture::AddDevNode(const std::string& name) { WriteFile("dev/" + name, ""); }

}  // namespace fwu::sim

// The Linux forwarder of the drive-quiet seam: sysfs attributes through
// open/read/write and access(2), the holders of a node through /proc (or a
// fixture folder laid out like it).
#pragma once

#include <string>

#include "platform/DriveQuietApi.h"

namespace fwu {

class LinuxDriveQuiet : public DriveQuietApi {
 public:
  explicit LinuxDriveQuiet(std::string procRoot = "/proc");

  bool ReadAttribute(const std::string& path, std::string* text) override;
  int WriteAttribute(const std::string& path, const std::string& text) override;
  bool MayWrite(const std::string& path) override;
  NodeHolders HoldersOf(const std::vector<std::string>& nodes) override;

 private:
  std::string procRoot_;
};

}  // namespace fwu

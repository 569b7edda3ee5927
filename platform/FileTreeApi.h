// The file tree seam: the few reads the console program makes of sysfs and
// of the device folder (short text files, folder listings, whether a path
// exists and where a link leads). The Linux forwarder is
// platform/linux/LinuxFileTreeApi; host tests point it at a fixture tree in
// a temporary folder, so the same reads run against files laid out like
// /sys.
#pragma once

#include <string>
#include <vector>

namespace fwu {

class FileTreeApi {
 public:
  virtual ~FileTreeApi() = default;

  // The file's text (at most a few KiB); false when it cannot be read.
  virtual bool ReadText(const std::string& path, std::string* text) = 0;
  // The entry names of a folder, without "." and ".."; empty when the folder
  // cannot be read. The order is the system's.
  virtual std::vector<std::string> ListNames(const std::string& folder) = 0;
  virtual bool Exists(const std::string& path) = 0;
  // The path with every link resolved; the path itself when that fails.
  virtual std::string Resolve(const std::string& path) = 0;
  // The name of the group owning the path; empty when unknown.
  virtual std::string GroupOf(const std::string& path) = 0;
};

}  // namespace fwu

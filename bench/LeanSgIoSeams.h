// The lean seams of the SG_IO transport's benchmarks: an sg driver that
// hands each request straight to a VirtualDrive and a file tree held in
// memory with the one drive's sysfs entries. They stand where the kernel
// stands in the program, so a timing through them is the transport's own
// cost plus the drive's.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/FileTreeApi.h"
#include "platform/ScsiGenericApi.h"
#include "sim/VirtualDrive.h"

namespace fwu::bench {

class LeanScsiGenericApi : public ScsiGenericApi {
 public:
  explicit LeanScsiGenericApi(sim::VirtualDrive* drive) : drive_(drive) {}

  NodeHandle Open(const char* path, int flags) override;
  int SendRequest(NodeHandle node, sg_io_hdr_t* header) override;
  bool GenericVersion(NodeHandle node, int* version) override;
  void Close(NodeHandle) override {}
  int LastError() const override { return 0; }

 private:
  sim::VirtualDrive* drive_;
};

// /sys/class/block/sr0 with its sg0 and the measured guest's queue limits.
class LeanFileTree : public FileTreeApi {
 public:
  LeanFileTree();
  bool ReadText(const std::string& path, std::string* text) override;
  std::vector<std::string> ListNames(const std::string& folder) override;
  bool Exists(const std::string& path) override { return files_.count(path) != 0; }
  std::string Resolve(const std::string& path) override { return path; }
  std::string GroupOf(const std::string&) override { return "cdrom"; }

 private:
  std::map<std::string, std::string> files_;
  std::map<std::string, std::vector<std::string>> folders_;
};

}  // namespace fwu::bench

// The Linux forwarder of the file tree seam.
#pragma once

#include "platform/FileTreeApi.h"

namespace fwu {

class LinuxFileTreeApi : public FileTreeApi {
 public:
  bool ReadText(const std::string& path, std::string* text) override;
  std::vector<std::string> ListNames(const std::string& folder) override;
  bool Exists(const std::string& path) override;
  std::string Resolve(const std::string& path) override;
  std::string GroupOf(const std::string& path) override;
};

}  // namespace fwu

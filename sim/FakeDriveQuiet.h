// FakeDriveQuiet: the drive-quiet seam on the host. Attributes are texts in
// a map (an absent one cannot be read), each with whether this process may
// write it and the errno its writes fail with; every write is recorded.
// The holders of nodes are set by the test, as the /proc walk would find
// them. A hook sees each write, so that a test can tell where in a run the
// polling changed.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/DriveQuietApi.h"

namespace fwu::sim {

class FakeDriveQuiet : public DriveQuietApi {
 public:
  struct Attribute {
    std::string text;
    bool mayWrite = true;
    int writeError = 0;  // writes fail with it when set
  };
  std::map<std::string, Attribute> attributes;
  NodeHolders holders;             // what HoldersOf finds, for any node asked about
  std::vector<std::string> asked;  // the nodes of every HoldersOf
  std::vector<std::pair<std::string, std::string>> writes;  // path, text
  std::function<void(const std::string& path, const std::string& text)> onWrite;

  bool ReadAttribute(const std::string& path, std::string* text) override;
  int WriteAttribute(const std::string& path, const std::string& text) override;
  bool MayWrite(const std::string& path) override;
  NodeHolders HoldersOf(const std::vector<std::string>& nodes) override;
};

}  // namespace fwu::sim

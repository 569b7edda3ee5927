// The drive-quiet seam: what the console program asks of the kernel to keep
// everyone else off the drive while it is written. The block layer's media
// polling of one drive is a sysfs attribute (read, written, and whether this
// process may write it); who else holds the drive's nodes open is found as
// fuser(1) finds it, by walking every process's open descriptors. The Linux
// forwarder is platform/linux/LinuxDriveQuiet; host tests of whole runs use
// sim/FakeDriveQuiet.
#pragma once

#include <string>
#include <vector>

namespace fwu {

// A process holding one of the nodes open.
struct NodeHolder {
  int pid = 0;
  std::string command;  // its comm name; empty when unreadable
  std::string node;     // the node of the list it holds
};

struct NodeHolders {
  std::vector<NodeHolder> holders;
  // Processes whose descriptors could not be read (another user's, to a
  // user other than root): they may hold a node unseen.
  int unseen = 0;
};

class DriveQuietApi {
 public:
  virtual ~DriveQuietApi() = default;

  // The attribute's text; false when it cannot be read (or does not exist).
  virtual bool ReadAttribute(const std::string& path, std::string* text) = 0;
  // 0, or the errno of writing the text to the attribute.
  virtual int WriteAttribute(const std::string& path, const std::string& text) = 0;
  // Whether this process may write the attribute (its real user decides).
  virtual bool MayWrite(const std::string& path) = 0;
  // Every other process with a descriptor open on one of the nodes, the
  // same file (device and inode) under whatever name it was opened.
  virtual NodeHolders HoldersOf(const std::vector<std::string>& nodes) = 0;
};

}  // namespace fwu

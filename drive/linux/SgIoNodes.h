// The optical drives of a Linux machine as sysfs shows them: every sr block
// node, the sg node of the same SCSI device, the identification the kernel
// read at attach, and how much data one SG_IO may move on it. A drive on a
// USB or SATA bridge appears the same way: only the device folder's place in
// the tree differs, and nothing here looks at it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/FileTreeApi.h"

namespace fwu {

// Where the tree is read: "/sys" and "/dev" on a real machine, a fixture
// folder in the tests.
struct NodeRoots {
  std::string sys = "/sys";
  std::string dev = "/dev";
};

// Used when sysfs gives no limit: the size the other transports assume.
inline constexpr std::uint32_t kSgIoDefaultTransferLimit = 65536;
// A request's user pages map one segment each in the worst case.
inline constexpr std::uint32_t kSegmentBytes = 4096;

struct OpticalNode {
  std::string name;         // "sr0"
  std::string blockPath;    // "/dev/sr0"
  std::string genericPath;  // "/dev/sg0"; empty when no sg node is bound
  // From the device folder as printable ASCII (drive/PrintableText.h).
  std::string vendor;
  std::string model;
  std::string revision;
  // The bytes one request may carry: the smaller of max_hw_sectors_kb and
  // max_segments one-page segments of the block queue.
  std::uint32_t transferLimit = kSgIoDefaultTransferLimit;
  bool limitFromSysfs = false;
};

// Every srN of <sys>/class/block, in the order of N.
std::vector<OpticalNode> FindOpticalNodes(FileTreeApi& files, const NodeRoots& roots);

}  // namespace fwu

// Reads the optical drives out of sysfs: <sys>/class/block/srN, its device
// folder (vendor, model, rev and the scsi_generic folder naming the sg node)
// and its queue limits.
#include "drive/linux/SgIoNodes.h"

#include <algorithm>
#include <cstdlib>

#include "drive/PrintableText.h"

namespace fwu {
namespace {

// N of "srN", or -1 for any other name.
long OpticalNumber(const std::string& name) {
  // At least one digit must follow "sr", and the loop below accepts digits only, so "sr10" gives
  // 10 while "sr" and "sr0p1" give -1.
  if (name.size() < 3 || name.compare(0, 2, "sr") != 0) return -1;
  for (std::size_t i = 2; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return -1;
  }
  return std::strtol(name.c_str() + 2, nullptr, 10);
}

// Only the end is trimmed; blanks at the front stay in the text.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\0')) {
    text.pop_back();
  }
  return text;
}

// A file that cannot be read gives the same empty text as a blank one, so a missing field does not
// stop the scan.
std::string ReadField(FileTreeApi& files, const std::string& path) {
  std::string text;
  return files.ReadText(path, &text) ? Trimmed(text) : std::string();
}

// The kernel copies the drive's INQUIRY bytes into these files as they came.
std::string ReadIdentification(FileTreeApi& files, const std::string& path) {
  const std::string text = ReadField(files, path);
  return PrintableField(text.data(), text.size());
}

// A positive decimal number of a queue file; 0 when it is missing or not one.
std::uint64_t ReadNumber(FileTreeApi& files, const std::string& path) {
  const std::string text = ReadField(files, path);
  // The digit check also keeps out a sign, since strtoull would accept "-1" and turn it into a
  // huge number.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::strtoull(text.c_str(), nullptr, 10);
}

void ReadTransferLimit(FileTreeApi& files, const std::string& queue, OpticalNode* node) {
  const std::uint64_t kilobytes = ReadNumber(files, queue + "/max_hw_sectors_kb");
  const std::uint64_t segments = ReadNumber(files, queue + "/max_segments");
  // Counts beyond what a 32-bit limit can hold are capped before they are
  // multiplied, so that no count, however absurd, wraps to a small limit.
  constexpr std::uint64_t kMostBytes = 0xFFFFFFFFu;
  std::uint64_t limit = 0;
  if (kilobytes != 0) limit = std::min(kilobytes, kMostBytes / 1024 + 1) * 1024;
  if (segments != 0) {
    const std::uint64_t bySegments =
        std::min(segments, kMostBytes / kSegmentBytes + 1) * kSegmentBytes;
    limit = limit == 0 ? bySegments : std::min(limit, bySegments);
  }
  if (limit == 0) return;
  node->transferLimit = static_cast<std::uint32_t>(std::min(limit, kMostBytes));
  node->limitFromSysfs = true;
}

}  // namespace

std::vector<OpticalNode> FindOpticalNodes(FileTreeApi& files, const NodeRoots& roots) {
  std::vector<std::string> names;
  for (const std::string& name : files.ListNames(roots.sys + "/class/block")) {
    if (OpticalNumber(name) >= 0) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return OpticalNumber(a) < OpticalNumber(b);
  });

  std::vector<OpticalNode> nodes;
  for (const std::string& name : names) {
    const std::string block = roots.sys + "/class/block/" + name;
    const std::string device = block + "/device";
    OpticalNode node;
    node.name = name;
    node.blockPath = roots.dev + "/" + name;
    std::vector<std::string> generic = files.ListNames(device + "/scsi_generic");
    std::sort(generic.begin(), generic.end());
    if (!generic.empty()) node.genericPath = roots.dev + "/" + generic.front();
    node.vendor = ReadIdentification(files, device + "/vendor");
    node.model = ReadIdentification(files, device + "/model");
    node.revision = ReadIdentification(files, device + "/rev");
    ReadTransferLimit(files, block + "/queue", &node);
    nodes.push_back(node);
  }
  return nodes;
}

}  // namespace fwu

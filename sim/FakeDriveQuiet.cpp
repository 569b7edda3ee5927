// The drive-quiet seam's double.
#include "sim/FakeDriveQuiet.h"

#include <cerrno>

namespace fwu::sim {

bool FakeDriveQuiet::ReadAttribute(const std::string& path, std::string* text) {
  const auto found = attributes.find(path);
  if (found == attributes.end()) return false;
  *text = found->second.text;
  return true;
}

// The checks run in a fixed order: an absent path gives ENOENT, a forbidden one EACCES, and only
// then does writeError apply. A refused write returns before anything changes, so it leaves no
// entry in writes and onWrite does not run.
int FakeDriveQuiet::WriteAttribute(const std::string& path, const std::string& text) {
  const auto found = attributes.find(path);
  if (found == attributes.end()) return ENOENT;
  if (!found->second.mayWrite) return EACCES;
  if (found->second.writeError != 0) return found->second.writeError;
  // sysfs shows the number it took, not the text written.
  std::string shown = text;
  while (!shown.empty() && shown.back() == '\n') shown.pop_back();
  // Both "0" and "0\n" read back as "0\n", while writes keeps the text exactly as it was passed.
  found->second.text = shown + "\n";
  writes.emplace_back(path, text);
  // The hook runs last, so it already finds the new text and the recorded write.
  if (onWrite) onWrite(path, text);
  return 0;
}

bool FakeDriveQuiet::MayWrite(const std::string& path) {
  const auto found = attributes.find(path);
  return found != attributes.end() && found->second.mayWrite;
}

NodeHolders FakeDriveQuiet::HoldersOf(const std::vector<std::string>& nodes) {
  asked.insert(asked.end(), nodes.begin(), nodes.end());
  return holders;
}

}  // namespace fwu::sim

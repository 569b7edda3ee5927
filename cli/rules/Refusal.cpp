// The refusals every rule builds on, and the one told for a drive the
// program may not open.
#include "cli/rules/Refusal.h"

#include <cerrno>
#include <cstring>

#include "cli/ExitCodes.h"

namespace fwu::cli {

Refusal Refuse(int code, const Text& text, std::vector<std::string> arguments) {
  Refusal refusal;
  refusal.code = code;
  refusal.messages.push_back({&text, std::move(arguments)});
  return refusal;
}

Refusal StoppedBySignal(int signal) {
  return Refuse(kExitSignalBase + signal, kStoppedBySignal, {std::to_string(signal)});
}

Refusal NoAccess(FileTreeApi& files, const SgIoDevice& device, int error) {
  Refusal refusal;
  refusal.code = kExitNoAccess;
  if (device.node.genericPath.empty()) {
    refusal.messages.push_back({&kNoGenericNode, {device.node.blockPath}});
  } else {
    refusal.messages.push_back(
        {&kCannotOpen, {device.node.blockPath, device.node.genericPath, std::strerror(error)}});
    // A node of group root gives no group to join: the root hint says it.
    const std::string group = files.GroupOf(device.node.genericPath);
    if ((error == EACCES || error == EPERM) && !group.empty() && group != "root") {
      refusal.messages.push_back({&kGroupHint, {device.node.genericPath, group}});
    }
  }
  refusal.messages.push_back({&kRootHint, {}});
  return refusal;
}

int Tell(ConsoleOutput& output, const Refusal& refusal) {
  for (const Message& message : refusal.messages) output.Complain(message);
  return refusal.code;
}

}  // namespace fwu::cli

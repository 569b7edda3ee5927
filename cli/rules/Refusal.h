// Refusal: what a rule of the console program says when it stops a run, the
// exit code and the messages (on standard error) that tell why. Rules that
// let the run go on give kNoRefusal.
#pragma once

#include <string>
#include <vector>

#include "cli/ConsoleOutput.h"
#include "drive/linux/LinuxDriveAccess.h"
#include "platform/FileTreeApi.h"

namespace fwu::cli {

inline constexpr int kNoRefusal = -1;

struct Refusal {
  int code = kNoRefusal;
  std::vector<Message> messages;
  bool Refused() const { return code != kNoRefusal; }
};

Refusal Refuse(int code, const Text& text, std::vector<std::string> arguments);
// A caught signal that ends the run before the drive is written.
Refusal StoppedBySignal(int signal);
// The sg node of the drive cannot be opened: why, and what to do about it.
Refusal NoAccess(FileTreeApi& files, const SgIoDevice& device, int error);

// Tells every message of the refusal; returns its exit code.
int Tell(ConsoleOutput& output, const Refusal& refusal);

}  // namespace fwu::cli

// The rule of one copy at a time, and of no query during an update: a
// flock on the sg node of every optical drive, taken without waiting before
// any command. Only those who may use a drive can open its node, so nobody
// else can hold the lock; the node is what the program sends its commands
// through, and opening it sends the drive nothing (the sr node's open and
// close would).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "drive/linux/SgIoNodes.h"
#include "platform/ConsoleSystemApi.h"

namespace fwu::cli {

class DriveLocks {
 public:
  enum class Outcome { Taken, Held, Busy, Failed };

  explicit DriveLocks(ConsoleSystemApi& system) : system_(system) {}
  ~DriveLocks() { ReleaseAll(); }
  DriveLocks(const DriveLocks&) = delete;
  DriveLocks& operator=(const DriveLocks&) = delete;

  // Takes the lock of each node that has an sg node. A node this user
  // cannot open is passed over: no command of this run can reach it either.
  // Held: another copy holds a lock (flock); Busy: another open holds the
  // node exclusively (a copy in its download, or another program); Failed:
  // the node is not a device node, or another error. Otherwise nothing is
  // kept, and *node and *error say which node and why.
  Outcome TakeAll(const std::vector<OpticalNode>& nodes, std::string* node, int* error);
  // Gives back the lock of one node, right before the program opens it
  // exclusively: the lock's own descriptor would make that open fail. The
  // exclusive open keeps every other copy out from then on.
  void Release(const std::string& genericPath);

 private:
  void ReleaseAll();

  ConsoleSystemApi& system_;
  std::vector<std::pair<std::string, LockHandle>> held_;
};

}  // namespace fwu::cli

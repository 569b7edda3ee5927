// Forwards the drive-quiet seam. The holders are found as fuser(1) finds
// them: every numbered folder of /proc, every entry of its fd folder,
// stat(2) through the entry (which follows it to the open file) compared by
// device and inode with the nodes, so that a node opened through a link
// such as /dev/cdrom counts as the node itself.
#include "platform/linux/LinuxDriveQuiet.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fwu {
namespace {

// sysfs attributes are at most a page; the ones read here are a number.
constexpr std::size_t kAttributeLimit = 4096;

bool IsNumber(const char* name) {
  if (*name == '\0') return false;
  for (; *name != '\0'; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

std::vector<std::string> Names(const std::string& folder, bool* readable) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  *readable = dir != nullptr;
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (IsNumber(entry->d_name)) names.push_back(entry->d_name);
  }
  // A listing only: nothing to lose when the close fails.
  (void)::closedir(dir);
  return names;
}

std::string Command(const std::string& processFolder) {
  const int fd = ::open((processFolder + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  char buffer[64];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  (void)::close(fd);  // read-only
  std::string text = got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : std::string();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

LinuxDriveQuiet::LinuxDriveQuiet(std::string procRoot) : procRoot_(std::move(procRoot)) {}

bool LinuxDriveQuiet::ReadAttribute(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[kAttributeLimit];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  (void)::close(fd);  // read-only
  if (got < 0) return false;
  text->assign(buffer, static_cast<std::size_t>(got));
  return true;
}

int LinuxDriveQuiet::WriteAttribute(const std::string& path, const std::string& text) {
  // A sysfs attribute takes its value in one write; O_TRUNC for a fixture's
  // plain file, which sysfs ignores.
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) return errno;
  const ssize_t wrote = ::write(fd, text.data(), text.size());
  int error = wrote < 0 ? errno : (static_cast<std::size_t>(wrote) == text.size() ? 0 : EIO);
  if (::close(fd) != 0 && error == 0) error = errno;
  return error;
}

bool LinuxDriveQuiet::MayWrite(const std::string& path) {
  return ::access(path.c_str(), W_OK) == 0;
}

NodeHolders LinuxDriveQuiet::HoldersOf(const std::vector<std::string>& nodes) {
  struct Wanted {
    std::string node;
    dev_t device;
    ino_t inode;
  };
  std::vector<Wanted> wanted;
  for (const std::string& node : nodes) {
    struct stat info;
    if (::stat(node.c_str(), &info) == 0) wanted.push_back({node, info.st_dev, info.st_ino});
  }
  NodeHolders found;
  if (wanted.empty()) return found;
  const std::string self = std::to_string(::getpid());
  bool readable = false;
  for (const std::string& pid : Names(procRoot_, &readable)) {
    if (pid == self) continue;
    const std::string folder = procRoot_ + "/" + pid;
    bool fdsReadable = false;
    const std::vector<std::string> fds = Names(folder + "/fd", &fdsReadable);
    // A process that ended meanwhile has no folder any more: not unseen.
    if (!fdsReadable) {
      if (errno == EACCES || errno == EPERM) ++found.unseen;
      continue;
    }
    for (const std::string& fd : fds) {
      struct stat info;
      if (::stat((folder + "/fd/" + fd).c_str(), &info) != 0) continue;
      bool held = false;
      for (const Wanted& w : wanted) {
        if (info.st_dev != w.device || info.st_ino != w.inode) continue;
        found.holders.push_back({std::atoi(pid.c_str()), Command(folder), w.node});
        held = true;
        break;
      }
      if (held) break;
    }
  }
  return found;
}

}  // namespace fwu

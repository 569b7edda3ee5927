// Forwards the file tree seam to open/read, opendir/readdir, stat,
// realpath and getgrgid.
#include "platform/linux/LinuxFileTreeApi.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace fwu {
namespace {

// sysfs attributes are at most a page; the files read here are far shorter.
constexpr std::size_t kReadLimit = 4096;

}  // namespace

bool LinuxFileTreeApi::ReadText(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[kReadLimit];
  const ssize_t got = ::read(fd, buffer, sizeof buffer);
  // Read-only: nothing to lose when the close fails.
  (void)::close(fd);
  if (got < 0) return false;
  text->assign(buffer, static_cast<std::size_t>(got));
  return true;
}

std::vector<std::string> LinuxFileTreeApi::ListNames(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.push_back(entry->d_name);
  }
  // A listing only: nothing to lose when the close fails.
  (void)::closedir(dir);
  return names;
}

bool LinuxFileTreeApi::Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::string LinuxFileTreeApi::Resolve(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string LinuxFileTreeApi::GroupOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::string();
  const group* entry = ::getgrgid(info.st_gid);
  return entry != nullptr ? std::string(entry->gr_name) : std::to_string(info.st_gid);
}

}  // namespace fwu

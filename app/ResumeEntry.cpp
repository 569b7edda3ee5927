// Where the resume entry lives on each Windows, and its look, write and
// removal.
#include "app/ResumeEntry.h"

#include <cstdint>

#include "app/ProgramPath.h"
#include "app/RegistryKey.h"

namespace fwu {

bool RunKeyBlocksElevation(const OsVersion& version) {
  return version.platformId == kPlatformNt && version.majorVersion >= 6;
}

ResumePlace ResumePlaceFor(const OsVersion& version, const std::string& exeName) {
  if (RunKeyBlocksElevation(version)) {
    return ResumePlace{kRunOnceKeyPath, std::string(1, kRunOnceDeferPrefix) + exeName};
  }
  return ResumePlace{kRunKeyPath, exeName};
}

namespace {

bool HoldsEntry(RegistryKey& key, const std::string& name) {
  char entry[kPathBufferSize];
  std::uint32_t entrySize = sizeof(entry);
  return key.QueryString(entry, name.c_str(), &entrySize) == err::kSuccess;
}

}  // namespace

ResumeClaim ResumeEntry::Claim() {
  RegistryKey key(registry_);
  if (key.Create(kHkeyCurrentUser, place_.keyPath) != err::kSuccess) return ResumeClaim::NoPlace;
  if (!HoldsEntry(key, place_.valueName)) return ResumeClaim::Absent;
  // An entry that stays starts the program once more at the next logon,
  // which then runs as an ordinary start: nothing to report.
  (void)key.DeleteValue(place_.valueName.c_str());
  return ResumeClaim::Claimed;
}

long ResumeEntry::Write(const char* commandLine) {
  RegistryKey key(registry_);
  const long opened = key.Open(kHkeyCurrentUser, place_.keyPath);
  if (opened != err::kSuccess) return opened;
  return key.SetString(commandLine, place_.valueName.c_str());
}

bool ResumeEntry::Remove() {
  RegistryKey key(registry_);
  if (key.Open(kHkeyCurrentUser, place_.keyPath) != err::kSuccess) return false;
  if (!HoldsEntry(key, place_.valueName)) return false;
  // A value that stays starts the program once more at the next logon,
  // which then finds nothing to do: nothing to report.
  (void)key.DeleteValue(place_.valueName.c_str());
  return true;
}

}  // namespace fwu

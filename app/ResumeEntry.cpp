// Where the resume entry lives on each Windows, and its claim, write and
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
    return ResumePlace{kRunOnceKeyPath, std::string(1, kRunOnceDeferPrefix) + exeName, kRunKeyPath,
                       exeName, true};
  }
  return ResumePlace{kRunKeyPath, exeName, nullptr, {}, false};
}

namespace {

bool HoldsEntry(RegistryKey& key, const std::string& name) {
  char entry[kPathBufferSize];
  std::uint32_t entrySize = sizeof(entry);
  return key.QueryString(entry, name.c_str(), &entrySize) == err::kSuccess;
}

}  // namespace

ResumeClaim ResumeEntry::Claim() {
  ResumeClaim claim = ResumeClaim::Absent;
  {
    RegistryKey key(registry_);
    const long opened = place_.keyMadeByWrite ? key.Open(kHkeyCurrentUser, place_.keyPath)
                                              : key.Create(kHkeyCurrentUser, place_.keyPath);
    if (opened == err::kFileNotFound && place_.keyMadeByWrite) {
      claim = ResumeClaim::Absent;
    } else if (opened != err::kSuccess) {
      claim = ResumeClaim::NoPlace;
    } else if (HoldsEntry(key, place_.valueName)) {
      // An entry that stays starts the program once more at the next logon,
      // which then runs as an ordinary start: nothing to report.
      (void)key.DeleteValue(place_.valueName.c_str());
      claim = ResumeClaim::Claimed;
    }
  }
  // A settings road of an earlier release left its entry in the Run key,
  // where the logon skips it (and reports it blocked at every logon): the
  // start that finds it by hand is the resumed one it was meant to start.
  if (place_.staleKeyPath != nullptr && RemoveValue(place_.staleKeyPath, place_.staleValueName) &&
      claim == ResumeClaim::Absent) {
    claim = ResumeClaim::Claimed;
  }
  return claim;
}

long ResumeEntry::Write(const char* commandLine) {
  RegistryKey key(registry_);
  const long opened = place_.keyMadeByWrite ? key.Create(kHkeyCurrentUser, place_.keyPath)
                                            : key.Open(kHkeyCurrentUser, place_.keyPath);
  if (opened != err::kSuccess) return opened;
  return key.SetString(commandLine, place_.valueName.c_str());
}

bool ResumeEntry::Remove() {
  const bool removed = RemoveValue(place_.keyPath, place_.valueName);
  const bool staleRemoved = place_.staleKeyPath != nullptr &&
                            RemoveValue(place_.staleKeyPath, place_.staleValueName);
  return removed || staleRemoved;
}

bool ResumeEntry::RemoveValue(const char* path, const std::string& name) {
  RegistryKey key(registry_);
  if (key.Open(kHkeyCurrentUser, path) != err::kSuccess) return false;
  if (!HoldsEntry(key, name)) return false;
  // A value that stays starts the program once more at the next logon,
  // which then finds nothing to do: nothing to report.
  (void)key.DeleteValue(name.c_str());
  return true;
}

}  // namespace fwu

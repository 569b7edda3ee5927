// The resume entry: the registry value that makes Windows start this program
// again at the next logon after the settings road's restart, and that tells
// that start it is a resumed one. Windows 98, Me, 2000 and XP start it from
// the per-user Run key. From Vista on, User Account Control skips every
// program that asks for elevation in the Run key (this one does, through
// its manifest), so there the entry is a per-user RunOnce value, which
// Windows still starts, asking the user for consent. Its name carries the
// "!" prefix: Windows then deletes it only after the program has run, not
// before, so the resumed start still finds it, and a start that never came
// or was cut short leaves it for the next logon. Without "*" the entry waits
// through a start in safe mode, where the update is not meant to run.
// docs/architecture.md tells why RunOnce and not a Task Scheduler logon task.
#pragma once

#include <string>
#include <utility>

#include "platform/RegistryApi.h"
#include "platform/SystemApi.h"

namespace fwu {

inline constexpr char kRunKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\run";
inline constexpr char kRunOnceKeyPath[] = "Software\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// Defers Windows' own deletion of a RunOnce value until its program has run.
inline constexpr char kRunOnceDeferPrefix = '!';

// Whether Windows skips an elevated program's Run entry at logon: Vista
// (NT 6.0) and everything after it.
bool RunKeyBlocksElevation(const OsVersion& version);

// Where the resume entry of one program lives on one Windows.
struct ResumePlace {
  const char* keyPath;    // below HKEY_CURRENT_USER
  std::string valueName;
  // From Vista on: the Run value that earlier releases wrote there, which
  // the logon never runs (null where the Run value is the entry itself).
  const char* staleKeyPath = nullptr;
  std::string staleValueName;
  // The key is made by the write, not by the check: a user profile need not
  // have a RunOnce key, and a start that writes no entry leaves none.
  bool keyMadeByWrite = false;
};

ResumePlace ResumePlaceFor(const OsVersion& version, const std::string& exeName);

// What the resumed start's check found.
enum class ResumeClaim {
  NoPlace,  // the key neither opens nor can be made: no entry can be written
  Absent,   // an ordinary start
  Claimed,  // the entry was there (and its removal asked for): a resumed start
};

// The entry's operations, on the registry, with the same rules wherever it
// lives.
class ResumeEntry {
 public:
  ResumeEntry(RegistryApi& registry, ResumePlace place)
      : registry_(registry), place_(std::move(place)) {}

  // The check of a start that got past the drive search: opens the entry's
  // key (the Run key is made when it is missing, as the system's own start-up
  // would) and removes the entry when it is there: it has done its work.
  // Only its presence counts, not its text. A stale Run value counts as the
  // entry and goes too.
  ResumeClaim Claim();
  // Sets the entry in its key; the registry's result code.
  long Write(const char* commandLine);
  // Removes the entry (and a stale Run value) when it is there; true when a
  // removal was asked for.
  bool Remove();

 private:
  // Removes the value name of the key at path when it is there.
  bool RemoveValue(const char* path, const std::string& name);

  RegistryApi& registry_;
  ResumePlace place_;
};

}  // namespace fwu

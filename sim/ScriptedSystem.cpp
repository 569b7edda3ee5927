// The scripted system double: answers from the script, records every call.
#include "sim/ScriptedSystem.h"

#include <cstring>

namespace fwu::sim {

namespace {

// Answers each system call from the public script fields and notes it in the log before deciding
// the result, so failed calls are logged as well. Mutexes are the one part with real bookkeeping:
// CreateMutex issues handles and records ownership, and ReleaseMutex checks against those records.
// The other calls return scripted values or store their arguments for the test to read. Nothing
// here waits, shows a window or restarts the machine.
OsVersion MakeVersion(std::uint32_t major, std::uint32_t minor, std::uint32_t build,
                      std::uint32_t platform) {
  OsVersion v;
  v.majorVersion = major;
  v.minorVersion = minor;
  v.buildNumber = build;
  v.platformId = platform;
  return v;
}

// Only the AC line state differs between the three power presets; the battery fields are the same
// in each.
PowerStatus MakePower(std::uint8_t acLine) {
  PowerStatus p;
  p.acLineStatus = acLine;
  p.batteryFlag = 1;
  p.batteryLifePercent = 100;
  return p;
}

// Keeps a null argument distinct from an empty string in the log, and avoids building a string
// from a null pointer.
std::string Text(const char* s) { return s != nullptr ? std::string(s) : std::string("(null)"); }

}  // namespace

OsVersion ScriptedSystem::Windows98() { return MakeVersion(4, 10, 2222, kPlatformWindows); }
OsVersion ScriptedSystem::WindowsNt4() { return MakeVersion(4, 0, 1381, kPlatformNt); }
OsVersion ScriptedSystem::Windows2000() { return MakeVersion(5, 0, 2195, kPlatformNt); }
OsVersion ScriptedSystem::WindowsXp() { return MakeVersion(5, 1, 2600, kPlatformNt); }
OsVersion ScriptedSystem::Windows7() { return MakeVersion(6, 1, 7601, kPlatformNt); }
OsVersion ScriptedSystem::Windows10() { return MakeVersion(10, 0, 19045, kPlatformNt); }
OsVersion ScriptedSystem::Win32s() { return MakeVersion(3, 10, 0, kPlatformWin32s); }
PowerStatus ScriptedSystem::OnMains() { return MakePower(1); }
PowerStatus ScriptedSystem::OnBattery() { return MakePower(0); }
PowerStatus ScriptedSystem::PowerUnknown() { return MakePower(255); }

// The match is on the start of the text, not on whole words: "Sleep 1" also finds "Sleep 100".
int ScriptedSystem::FindCall(const std::string& prefix) const {
  for (std::size_t i = 0; i < log_->size(); ++i) {
    if ((*log_)[i].compare(0, prefix.size(), prefix) == 0) return static_cast<int>(i);
  }
  return -1;
}

// With a shared log, entries from other doubles are counted too if they start the same way.
int ScriptedSystem::CountCalls(const std::string& prefix) const {
  int n = 0;
  for (const std::string& entry : *log_) {
    if (entry.compare(0, prefix.size(), prefix) == 0) ++n;
  }
  return n;
}

bool ScriptedSystem::GetVersion(OsVersion* out) {
  Note("GetVersion");
  if (versionFails) return false;
  *out = version;
  return true;
}

bool ScriptedSystem::GetPowerStatus(PowerStatus* status) {
  Note("GetPowerStatus");
  if (powerFails) return false;
  *status = power;
  return true;
}

MutexHandle ScriptedSystem::CreateMutex(bool initialOwner, const char* name,
                                        std::uint32_t* lastError) {
  Note("CreateMutex " + Text(name) + (initialOwner ? " owned" : " not-owned"));
  if (mutexCreateFails) {
    *lastError = 5;  // ERROR_ACCESS_DENIED, as for a name held in another session
    return MutexHandle::Null;
  }
  // An unnamed mutex can't collide, so it always counts as new.
  const bool exists = name != nullptr && existingMutexes.count(name) != 0;
  const std::uintptr_t handle = nextHandle_;
  nextHandle_ += 4;
  // Windows hands out a handle to the existing mutex without ownership.
  mutexes_.push_back({handle, initialOwner && !exists});
  // Counts only mutexes this call really owns; one that already existed adds nothing even when
  // ownership was asked for.
  if (initialOwner && !exists) ++ownedMutexes;
  // The name stays in the set after a release, so creating it again in the same run reports 183.
  if (name != nullptr) existingMutexes.insert(name);
  *lastError = exists ? 183u : 0u;
  return static_cast<MutexHandle>(handle);
}

bool ScriptedSystem::ReleaseMutex(MutexHandle mutex) {
  Note("ReleaseMutex " + std::to_string(static_cast<std::uintptr_t>(mutex)));
  // A record is kept after its release, with ownership cleared. A second release of the same
  // handle thus finds it and fails as not owned, while a handle that was never issued falls out of
  // the loop.
  for (MutexRecord& record : mutexes_) {
    if (record.handle == static_cast<std::uintptr_t>(mutex)) {
      if (!record.owned) {
        ++failedReleases;  // ERROR_NOT_OWNER
        return false;
      }
      record.owned = false;
      --ownedMutexes;
      return true;
    }
  }
  ++failedReleases;  // ERROR_INVALID_HANDLE
  return false;
}

bool ScriptedSystem::GetScreenSaverActive(std::int32_t* active) {
  Note("GetScreenSaverActive");
  if (screenSaverReadFails) return false;
  *active = screenSaverActive;
  return true;
}

bool ScriptedSystem::SetScreenSaverActive(bool active) {
  Note(active ? "SetScreenSaverActive 1" : "SetScreenSaverActive 0");
  // Writes the same field that GetScreenSaverActive reads, so a later query sees the new state.
  screenSaverActive = active ? 1 : 0;
  return true;
}

std::uint32_t ScriptedSystem::GetModuleFileName(char* buffer, std::uint32_t size) {
  Note("GetModuleFileName");
  if (moduleNameFails || buffer == nullptr || size == 0) return 0;
  const std::uint32_t length = static_cast<std::uint32_t>(modulePath.size());
  // Equal lengths count as too long because the terminator needs a byte: a 10-character path is
  // cut in a buffer of 10 and fits in one of 11.
  if (length >= size) {
    // Windows XP's behaviour: cut to the buffer, no terminator, result = size.
    std::memcpy(buffer, modulePath.data(), size);
    return size;
  }
  // The extra byte copies the terminating zero, which the returned length leaves out.
  std::memcpy(buffer, modulePath.c_str(), length + 1);
  return length;
}

int ScriptedSystem::AnsiCodePage() {
  Note("AnsiCodePage");
  return codePage;
}

int ScriptedSystem::OpenProcessToken(std::uint32_t access, TokenHandle* token) {
  Note("OpenProcessToken " + std::to_string(access));
  // The token is written only on a result of exactly 1; otherwise the caller's variable stays as
  // it was.
  if (openTokenResult == 1) {
    token_ = static_cast<TokenHandle>(0x7000);
    *token = token_;
  }
  return openTokenResult;
}

int ScriptedSystem::LookupPrivilegeValue(const char* systemName, const char* name, Luid* luid) {
  Note("LookupPrivilegeValue " + Text(systemName) + " " + Text(name));
  if (lookupPrivilegeResult == 1) *luid = shutdownLuid;
  return lookupPrivilegeResult;
}

int ScriptedSystem::AdjustTokenPrivileges(TokenHandle token, bool disableAll, const Luid& luid,
                                          std::uint32_t attributes) {
  Note("AdjustTokenPrivileges " + std::to_string(static_cast<std::uintptr_t>(token)) +
       (disableAll ? " disable-all" : " keep"));
  // Stored even when the scripted result is a failure. The log line omits both values, so a test
  // has to read them from these fields.
  adjustedLuid = luid;
  adjustedAttributes = attributes;
  return adjustPrivilegesResult;
}

int ScriptedSystem::ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) {
  Note("ExitWindowsEx " + std::to_string(flags) + " " + std::to_string(reason));
  // The flags must equal kEwxReboot exactly; a combination with other bits is logged but not
  // counted.
  if (exitWindowsResult != 0 && flags == kEwxReboot) ++rebootsRequested;
  return exitWindowsResult;
}

void ScriptedSystem::MessageBeep(std::uint32_t type) {
  Note("MessageBeep " + std::to_string(type));
  beeps.push_back(type);
}

int ScriptedSystem::MessageBox(const char* text, const char* caption, std::uint32_t style) {
  Note("MessageBox");
  messageBoxes.push_back({Text(text), Text(caption), style});
  return 1;  // IDOK: the only button
}

void ScriptedSystem::EnableDialogControls() { Note("EnableDialogControls"); }

void ScriptedSystem::Sleep(std::uint32_t milliseconds) {
  Note("Sleep " + std::to_string(milliseconds));
  // Records the wait and returns at once.
  sleeps.push_back(milliseconds);
}

}  // namespace fwu::sim

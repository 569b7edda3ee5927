// ScriptedSystem: the SystemApi double. Tests script what the system reports
// (version, power, existing mutexes, screen saver, code page, module path,
// current directory, results of the privilege calls) and read back every
// call in order. The call log can be shared with other doubles so that one
// sequence shows how system calls, registry actions and dialogs interleave.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/SystemApi.h"

namespace fwu::sim {

struct MessageBoxRecord {
  std::string text;
  std::string caption;
  std::uint32_t style = 0;
};

class ScriptedSystem : public SystemApi {
 public:
  // log: where the calls are recorded; null keeps them in calls().
  explicit ScriptedSystem(std::vector<std::string>* log = nullptr)
      : log_(log != nullptr ? log : &ownLog_) {}

  // --- the script ---------------------------------------------------------
  bool versionFails = false;
  OsVersion version = WindowsXp();
  bool powerFails = false;
  PowerStatus power = OnMains();
  bool mutexCreateFails = false;
  std::set<std::string> existingMutexes;  // names another process already holds
  std::int32_t screenSaverActive = 0;     // what SPI_GETSCREENSAVEACTIVE reports
  bool screenSaverReadFails = false;
  int codePage = 1252;
  std::string modulePath = "C:\\TOOLS\\QK4410UPD.exe";
  bool moduleNameFails = false;
  int openTokenResult = 1;
  int lookupPrivilegeResult = 1;
  int adjustPrivilegesResult = 1;
  int exitWindowsResult = 1;

  static OsVersion Windows98();  // 4.10, platform 1
  static OsVersion WindowsNt4();  // 4.0, platform 2
  static OsVersion Windows2000();  // 5.0, platform 2
  static OsVersion WindowsXp();  // 5.1, platform 2
  static OsVersion Windows7();  // 6.1, platform 2
  static OsVersion Windows10();  // 10.0, platform 2 (what the manifest's supportedOS gets)
  static OsVersion Win32s();  // platform 0
  static PowerStatus OnMains();
  static PowerStatus OnBattery();
  static PowerStatus PowerUnknown();  // AC line status 255

  // --- what happened ------------------------------------------------------
  const std::vector<std::string>& calls() const { return *log_; }
  void Note(const std::string& entry) { log_->push_back(entry); }
  // Position of the first log entry that starts with prefix, or -1.
  int FindCall(const std::string& prefix) const;
  int CountCalls(const std::string& prefix) const;

  std::vector<MessageBoxRecord> messageBoxes;
  std::vector<std::uint32_t> sleeps;
  std::vector<std::uint32_t> beeps;
  Luid shutdownLuid{0x13, 0};  // what LookupPrivilegeValue hands out
  Luid adjustedLuid{};         // what AdjustTokenPrivileges was given
  std::uint32_t adjustedAttributes = 0;
  int ownedMutexes = 0;        // created by this copy and not yet released
  int failedReleases = 0;      // ReleaseMutex calls that failed
  int rebootsRequested = 0;    // successful ExitWindowsEx(EWX_REBOOT) calls

  // --- SystemApi ----------------------------------------------------------
  bool GetVersion(OsVersion* version) override;
  bool GetPowerStatus(PowerStatus* status) override;
  MutexHandle CreateMutex(bool initialOwner, const char* name, std::uint32_t* lastError) override;
  bool ReleaseMutex(MutexHandle mutex) override;
  bool GetScreenSaverActive(std::int32_t* active) override;
  bool SetScreenSaverActive(bool active) override;
  std::uint32_t GetModuleFileName(char* buffer, std::uint32_t size) override;
  int AnsiCodePage() override;
  int OpenProcessToken(std::uint32_t access, TokenHandle* token) override;
  int LookupPrivilegeValue(const char* systemName, const char* name, Luid* luid) override;
  int AdjustTokenPrivileges(TokenHandle token, bool disableAll, const Luid& luid,
                            std::uint32_t attributes) override;
  int ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) override;
  void MessageBeep(std::uint32_t type) override;
  int MessageBox(const char* text, const char* caption, std::uint32_t style) override;
  void EnableDialogControls() override;
  void Sleep(std::uint32_t milliseconds) override;

 private:
  struct MutexRecord {
    std::uintptr_t handle;
    bool owned;
  };

  std::vector<std::string> ownLog_;
  std::vector<std::string>* log_;
  std::vector<MutexRecord> mutexes_;
  std::uintptr_t nextHandle_ = 0x100;
  TokenHandle token_ = TokenHandle::Null;
};

}  // namespace fwu::sim

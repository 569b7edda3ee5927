// The system seam on Win32: forwards each call to the Windows function it
// names (kernel32, user32, advapi32, comctl32, the C run-time's multibyte
// code page), converting handles and records and nothing else.
#pragma once

#include "platform/SystemApi.h"

namespace fwu {

class Win32SystemApi : public SystemApi {
 public:
  // Sets the run-time library's multibyte code page to the system's ANSI
  // code page, which AnsiCodePage then reports.
  Win32SystemApi();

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
};

}  // namespace fwu

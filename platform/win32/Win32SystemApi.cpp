// Win32 forwarder of the system seam. Everything here exists on Windows 98
// SE too; the advapi32 token functions are stubs that fail there, and the
// start-up never calls them on that platform.
#include <windows.h>
#include <commctrl.h>
#include <mbctype.h>

#include <cstring>

// <windows.h> maps these names to their A or W functions; the seam's methods
// carry the plain names.
#undef CreateMutex
#undef GetModuleFileName
#undef LookupPrivilegeValue
#undef MessageBox

#include "platform/win32/Win32SystemApi.h"

namespace fwu {

namespace {

HANDLE ToHandle(std::uintptr_t value) { return reinterpret_cast<HANDLE>(value); }

}  // namespace

Win32SystemApi::Win32SystemApi() {
  // The multibyte code page decides the language of every text; take the
  // system's ANSI code page rather than whatever the start-up code left.
  (void)_setmbcp(_MB_CP_ANSI);
}

bool Win32SystemApi::GetVersion(OsVersion* version) {
  OSVERSIONINFOA info;
  std::memset(&info, 0, sizeof(info));
  static_assert(sizeof(OSVERSIONINFOA) == 148, "OSVERSIONINFOA is 148 bytes");
  info.dwOSVersionInfoSize = sizeof(info);
  if (!::GetVersionExA(&info)) return false;
  version->majorVersion = info.dwMajorVersion;
  version->minorVersion = info.dwMinorVersion;
  version->buildNumber = info.dwBuildNumber;
  version->platformId = info.dwPlatformId;
  static_assert(sizeof(version->csdVersion) == sizeof(info.szCSDVersion), "same size");
  std::memcpy(version->csdVersion, info.szCSDVersion, sizeof(version->csdVersion));
  version->csdVersion[sizeof(version->csdVersion) - 1] = '\0';
  return true;
}

bool Win32SystemApi::GetPowerStatus(PowerStatus* status) {
  SYSTEM_POWER_STATUS power;
  std::memset(&power, 0, sizeof(power));
  if (!::GetSystemPowerStatus(&power)) return false;
  status->acLineStatus = power.ACLineStatus;
  status->batteryFlag = power.BatteryFlag;
  status->batteryLifePercent = power.BatteryLifePercent;
  return true;
}

MutexHandle Win32SystemApi::CreateMutex(bool initialOwner, const char* name,
                                        std::uint32_t* lastError) {
  HANDLE mutex = ::CreateMutexA(nullptr, initialOwner ? TRUE : FALSE, name);
  *lastError = ::GetLastError();
  return static_cast<MutexHandle>(reinterpret_cast<std::uintptr_t>(mutex));
}

bool Win32SystemApi::ReleaseMutex(MutexHandle mutex) {
  return ::ReleaseMutex(ToHandle(static_cast<std::uintptr_t>(mutex))) != FALSE;
}

bool Win32SystemApi::GetScreenSaverActive(std::int32_t* active) {
  BOOL value = FALSE;
  if (!::SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &value, 0)) return false;
  *active = value;
  return true;
}

bool Win32SystemApi::SetScreenSaverActive(bool active) {
  return ::SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, active ? TRUE : FALSE, nullptr,
                                 SPIF_SENDWININICHANGE) != FALSE;
}

std::uint32_t Win32SystemApi::GetModuleFileName(char* buffer, std::uint32_t size) {
  return ::GetModuleFileNameA(nullptr, buffer, size);
}

int Win32SystemApi::AnsiCodePage() { return _getmbcp(); }

int Win32SystemApi::OpenProcessToken(std::uint32_t access, TokenHandle* token) {
  HANDLE handle = nullptr;
  const BOOL result = ::OpenProcessToken(::GetCurrentProcess(), access, &handle);
  *token = static_cast<TokenHandle>(reinterpret_cast<std::uintptr_t>(handle));
  return result;
}

int Win32SystemApi::LookupPrivilegeValue(const char* systemName, const char* name, Luid* luid) {
  LUID value;
  std::memset(&value, 0, sizeof(value));
  const BOOL result = ::LookupPrivilegeValueA(systemName, name, &value);
  luid->lowPart = value.LowPart;
  luid->highPart = value.HighPart;
  return result;
}

int Win32SystemApi::AdjustTokenPrivileges(TokenHandle token, bool disableAll, const Luid& luid,
                                          std::uint32_t attributes) {
  TOKEN_PRIVILEGES privileges;
  std::memset(&privileges, 0, sizeof(privileges));
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Luid.LowPart = luid.lowPart;
  privileges.Privileges[0].Luid.HighPart = luid.highPart;
  privileges.Privileges[0].Attributes = attributes;
  return ::AdjustTokenPrivileges(ToHandle(static_cast<std::uintptr_t>(token)),
                                 disableAll ? TRUE : FALSE, &privileges, 0, nullptr, nullptr);
}

int Win32SystemApi::ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) {
  return ::ExitWindowsEx(flags, reason);
}

void Win32SystemApi::MessageBeep(std::uint32_t type) {
  // A missing sound is no failure worth a word.
  (void)::MessageBeep(type);
}

int Win32SystemApi::MessageBox(const char* text, const char* caption, std::uint32_t style) {
  return ::MessageBoxA(nullptr, text, caption, style);
}

void Win32SystemApi::EnableDialogControls() {
  // Registers the progress bar class. The three-dimensional look of dialog
  // controls is the system's own since Windows 95 (DS_3DLOOK in the
  // templates), so nothing else is needed.
  ::InitCommonControls();
}

void Win32SystemApi::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace fwu

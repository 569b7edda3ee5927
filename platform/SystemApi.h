// The system seam: version, power, the single-instance mutex, the screen
// saver, paths, the code page, the shutdown privilege and restart, sleeps,
// beeps and message boxes. Win32 forwarder: platform/win32/Win32SystemApi.
#pragma once

#include <cstdint>

#include "platform/Handles.h"
#include "platform/Sleeper.h"

namespace fwu {

// What GetVersionExA fills in an OSVERSIONINFOA (size field 148).
struct OsVersion {
  std::uint32_t majorVersion = 0;
  std::uint32_t minorVersion = 0;
  std::uint32_t buildNumber = 0;
  std::uint32_t platformId = 0;  // 0 Win32s, 1 Windows 9x, 2 NT
  char csdVersion[128] = {};
};

inline constexpr std::uint32_t kPlatformWin32s = 0;
inline constexpr std::uint32_t kPlatformWindows = 1;
inline constexpr std::uint32_t kPlatformNt = 2;

// The part of SYSTEM_POWER_STATUS the program reads.
struct PowerStatus {
  std::uint8_t acLineStatus = 0;  // 0 off line, 1 on line, 255 unknown
  std::uint8_t batteryFlag = 0;
  std::uint8_t batteryLifePercent = 0;
};

// A locally unique identifier, as LookupPrivilegeValueA returns it.
struct Luid {
  std::uint32_t lowPart = 0;
  std::int32_t highPart = 0;
};

// Message box styles and beep types used by the program.
namespace mb {
inline constexpr std::uint32_t kOk = 0x00000000;
inline constexpr std::uint32_t kIconExclamation = 0x00000030;
}  // namespace mb

inline constexpr std::uint32_t kTokenAdjustPrivileges = 0x0020;
inline constexpr std::uint32_t kTokenQuery = 0x0008;
inline constexpr std::uint32_t kSePrivilegeEnabled = 0x00000002;
inline constexpr std::uint32_t kEwxReboot = 0x00000002;

class SystemApi : public Sleeper {
 public:
  // GetVersionExA with dwOSVersionInfoSize 148. False when the call fails.
  virtual bool GetVersion(OsVersion* version) = 0;
  // GetSystemPowerStatus. False when the call fails.
  virtual bool GetPowerStatus(PowerStatus* status) = 0;

  // CreateMutexA without security attributes; lastError receives GetLastError()
  // as it stood right after the call (ERROR_ALREADY_EXISTS for a second copy).
  virtual MutexHandle CreateMutex(bool initialOwner, const char* name,
                                  std::uint32_t* lastError) = 0;
  virtual bool ReleaseMutex(MutexHandle mutex) = 0;

  // SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, active, 0).
  virtual bool GetScreenSaverActive(std::int32_t* active) = 0;
  // SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, active, null, SPIF_SENDWININICHANGE).
  virtual bool SetScreenSaverActive(bool active) = 0;

  // GetModuleFileNameA(null, ...): the length written, 0 on failure; a
  // result of size or more means the buffer was too small.
  virtual std::uint32_t GetModuleFileName(char* buffer, std::uint32_t size) = 0;

  // The run-time library's multibyte code page (_getmbcp after setlocale to
  // the system's ANSI code page). 932 selects Japanese.
  virtual int AnsiCodePage() = 0;

  // The shutdown privilege and restart. Results are the BOOL / int the Win32
  // calls return, unchanged.
  virtual int OpenProcessToken(std::uint32_t access, TokenHandle* token) = 0;
  virtual int LookupPrivilegeValue(const char* systemName, const char* name, Luid* luid) = 0;
  virtual int AdjustTokenPrivileges(TokenHandle token, bool disableAll, const Luid& luid,
                                    std::uint32_t attributes) = 0;
  virtual int ExitWindowsEx(std::uint32_t flags, std::uint32_t reason) = 0;

  // MessageBeep and MessageBoxA without an owner window.
  virtual void MessageBeep(std::uint32_t type) = 0;
  virtual int MessageBox(const char* text, const char* caption, std::uint32_t style) = 0;

  // Common controls (the progress bar) and the dialog look.
  virtual void EnableDialogControls() = 0;
};

}  // namespace fwu

// The shutdown guard of the main window, the agreement and the notices:
// while a dialog's closingAllowed flag is false it answers log-off, shut-down
// and suspend requests itself and refuses them. The decision lives here so
// that host tests cover it; the Win32 dialog base only applies it.
#pragma once

#include <cstdint>

namespace fwu::ui {

// The window messages and arguments the guard looks at (Win32 values).
inline constexpr std::uint32_t kWmQueryEndSession = 0x0011;
inline constexpr std::uint32_t kWmEndSession = 0x0016;
inline constexpr std::uint32_t kWmPower = 0x0048;
inline constexpr std::uint32_t kWmPowerBroadcast = 0x0218;
inline constexpr std::uintptr_t kPwrSuspendRequest = 1;
inline constexpr std::uintptr_t kPbtApmQuerySuspend = 0;
inline constexpr std::uintptr_t kPbtApmQueryStandby = 1;
inline constexpr std::intptr_t kPwrFail = -1;
inline constexpr std::intptr_t kBroadcastQueryDeny = 0x424D5144;

struct GuardDecision {
  bool answered;        // true: the dialog answers with result, nothing else sees the message
  std::intptr_t result;  // the message result when answered
};

GuardDecision DecideShutdownMessage(std::uint32_t message, std::uintptr_t wParam,
                                    bool closingAllowed);

}  // namespace fwu::ui

// Command status bytes: the ASPI request status values, extended by the
// transports' own codes. 01h is the only success.
#pragma once

#include <cstdint>

namespace fwu::status {

inline constexpr std::uint8_t kPending = 0x00;
inline constexpr std::uint8_t kComplete = 0x01;
inline constexpr std::uint8_t kAborted = 0x02;
inline constexpr std::uint8_t kAbortFailed = 0x03;
inline constexpr std::uint8_t kError = 0x04;
inline constexpr std::uint8_t kInvalidHostAdapter = 0x81;
inline constexpr std::uint8_t kNoDevice = 0x82;
inline constexpr std::uint8_t kInvalidSrb = 0xE0;
inline constexpr std::uint8_t kNotInitialised = 0xE4;
inline constexpr std::uint8_t kAspiBusy = 0xE5;
inline constexpr std::uint8_t kBufferTooBig = 0xE6;
inline constexpr std::uint8_t kDeviceBusy = 0xFD;
inline constexpr std::uint8_t kNoMemory = 0xFE;

}  // namespace fwu::status

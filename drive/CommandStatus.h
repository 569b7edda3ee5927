// The status every transport gives a command, the one the program acts on.
// Its bytes are the ASPI request status values, extended by the transports'
// own codes, so that a status reads the same in every failure text and log
// whichever transport sent the command; the names say what a status means on
// any of them. kSucceeded (01h) is the only success.
#pragma once

#include <cstdint>

namespace fwu::status {

// The request had not finished when the wait for it ended.
inline constexpr std::uint8_t kStillRunning = 0x00;
inline constexpr std::uint8_t kSucceeded = 0x01;
// The request was aborted before it finished, or its abort failed.
inline constexpr std::uint8_t kAborted = 0x02;
inline constexpr std::uint8_t kAbortFailed = 0x03;
// The request reached the device or its bus and failed there: the SCSI,
// host and driver status and the sense say how.
inline constexpr std::uint8_t kCommandFailed = 0x04;
// The address names no adapter, or no device on it.
inline constexpr std::uint8_t kNoSuchAdapter = 0x81;
inline constexpr std::uint8_t kNoSuchDevice = 0x82;
// The request cannot be made at all (no CDB, or one longer than it carries).
inline constexpr std::uint8_t kMalformedRequest = 0xE0;
// The transport itself cannot take requests: not set up, or busy.
inline constexpr std::uint8_t kTransportNotReady = 0xE4;
inline constexpr std::uint8_t kTransportBusy = 0xE5;
// The transfer is longer than the transport carries in one request.
inline constexpr std::uint8_t kTransferTooLarge = 0xE6;
// Another caller's command is under way on the drive: this one is refused.
inline constexpr std::uint8_t kDriveInUse = 0xFD;
inline constexpr std::uint8_t kOutOfMemory = 0xFE;

}  // namespace fwu::status

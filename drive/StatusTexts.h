// The drive layer's failure texts: the four code-to-text tables in their
// stored record form, the lookups, and the two rules that turn a failed
// command into the one English line of its outcome's error text. The ASPI
// transport and the pass-through transport each call their own compose rule
// right after a command's last failed attempt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "drive/AspiNotices.h"

namespace fwu {


// One stored record: the code, then the text NUL-terminated and NUL-padded.
struct StatusRecord {
  std::uint8_t code;
  char text[64];
};
static_assert(sizeof(StatusRecord) == 65, "status records are stored as 65 bytes");

// Each table ends with its closing record. The ASPI request status table has
// a real record for 00h; its closing record carries the fallback text.
inline constexpr int kAspiRequestStatusRecords = 9;
extern const StatusRecord kAspiRequestStatusTable[kAspiRequestStatusRecords + 1];
extern const StatusRecord kHostAdapterStatusTable[5];
extern const StatusRecord kAspiTargetStatusTable[4];
extern const StatusRecord kPassThroughTargetStatusTable[9];

// The messages of a failed ASPI layer load, in English and in code page 932.
const char* AspiLoadMessageText(AspiLoadMessage message, bool japanese);

// The text of the matching record, or "Bad Error Code.".
const char* AspiRequestStatusText(std::uint8_t status);
// The table text, or "Unknown Ha status:%02X" with the byte.
std::string HostAdapterStatusText(std::uint8_t status);
// The table text of the transport's own table, or "Unknown Target status:%02X".
std::string AspiTargetStatusText(std::uint8_t status);
std::string PassThroughTargetStatusText(std::uint8_t status);

// " %02X-%02X (%02X)": sense bytes 12 and 13, then sense byte 19. A transport
// that keeps fewer than 20 sense bytes shows 00 for byte 19; senseLength is
// the number of bytes kept (at least 14).
std::string SenseSuffix(const std::uint8_t* sense, std::size_t senseLength);

// What the ASPI transport keeps of a failed command.
struct AspiFailure {
  std::uint8_t requestStatus = 0;
  std::uint8_t hostAdapterStatus = 0;
  std::uint8_t targetStatus = 0;
  const std::uint8_t* sense = nullptr;  // senseLength bytes, at least 14
  std::size_t senseLength = 0;
  const char* label = nullptr;  // null reads as empty
};

// Label, " Status : " and the text the request status selects. A request
// status without a text of its own gives "ASPI Error" and is told to
// notices at once (ErrorWarning).
std::string ComposeAspiErrorText(const AspiFailure& failure, AspiNotices& notices);

// Label, then the sense suffix for CHECK CONDITION (02h) or the pass-through
// target status text for any other status.
std::string ComposePassThroughErrorText(std::uint8_t scsiStatus, const std::uint8_t* sense,
                                        std::size_t senseLength, const char* label);

}  // namespace fwu

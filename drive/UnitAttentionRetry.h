// The one send loop both transports share: merge the logical unit into the
// caller's CDB, then run attempts while the drive reports UNIT ATTENTION, at
// most seven in all. A drive reports a unit attention once per event (power
// on, medium change), so a few repeats clear it; the bound keeps a drive that
// never settles from holding the caller for ever.
#pragma once

#include <cstdint>

#include "drive/Cdb.h"
#include "drive/CommandOutcome.h"

namespace fwu {

inline constexpr int kUnitAttentionAttempts = 7;
inline constexpr std::uint8_t kSenseKeyUnitAttention = 0x06;

// Sense key of fixed-format sense bytes (byte 2, low four bits).
inline std::uint8_t SenseKey(const std::uint8_t* sense) { return sense[2] & 0x0F; }

// attempt() runs one attempt and returns its CommandOutcome, whose sense is
// read after each failed attempt. Returns the outcome of the last attempt.
template <typename Attempt>
CommandOutcome SendWithUnitAttentionRetry(std::uint8_t* cdb, std::uint8_t lun, Attempt&& attempt) {
  ApplyLogicalUnit(cdb, lun);
  CommandOutcome outcome;
  for (int i = 0; i < kUnitAttentionAttempts; ++i) {
    outcome = attempt();
    if (outcome.Succeeded()) break;
    if (SenseKey(outcome.sense) != kSenseKeyUnitAttention) break;
  }
  return outcome;
}

}  // namespace fwu

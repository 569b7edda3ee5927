// The registry states of the restart cycle that a start can meet, written
// into a test machine's registry: the restart marker, another program's key
// under the company key, the profile key with its record, "Changed" and
// journal entries, and the resume entry (the current one, or the Run value
// an earlier release wrote where the entry now lives in RunOnce).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "app/Profile.h"
#include "app/RestartCycle.h"
#include "app/ResumeEntry.h"
#include "sim/Machine.h"
#include "sim/MemoryRegistry.h"

namespace fwu::test {

enum class Entry { None, Current, LeftByEarlierRelease };

struct CycleSeed {
  bool marker = false;
  bool companyKey = false;  // with a key of another program in it
  bool profileKey = false;
  std::optional<std::uint32_t> record;   // "Vantrix_ODD_Add"
  std::optional<std::uint32_t> changed;  // "Changed"
  std::uint32_t journalEntries = 0;
  Entry resume = Entry::None;
  bool otherValue = false;  // a value of the profile that is none of the cycle's
};

inline void Seed(MemoryRegistry& registry, const CycleSeed& c, const ResumePlace& place) {
  if (c.marker) registry.PutKey(kHkeyLocalMachine, kRestartMarkerPath);
  if (c.companyKey) registry.PutKey(kHkeyCurrentUser, std::string(sim::kCompanyPath) + "\\Other");
  if (c.profileKey) registry.PutKey(kHkeyCurrentUser, sim::kProfilePath);
  if (c.record) registry.PutDword(kHkeyCurrentUser, sim::kProfilePath, kKeepParentValue, *c.record);
  if (c.changed) registry.PutDword(kHkeyCurrentUser, sim::kProfilePath, kChangedValue, *c.changed);
  if (c.otherValue) registry.PutString(kHkeyCurrentUser, sim::kProfilePath, "Note", "x");
  for (std::uint32_t n = 1; n <= c.journalEntries; ++n) {
    registry.PutKey(kHkeyCurrentUser,
                    std::string(sim::kProfilePath) + "\\" + Profile::EntrySection(n));
  }
  const std::string command = std::string("\"") + sim::kModulePath + "\"";
  if (c.resume == Entry::Current) {
    registry.PutString(kHkeyCurrentUser, place.keyPath, place.valueName, command);
  } else if (c.resume == Entry::LeftByEarlierRelease) {
    // Before Vista the Run value is the entry itself.
    const bool stale = place.staleKeyPath != nullptr;
    registry.PutString(kHkeyCurrentUser, stale ? place.staleKeyPath : place.keyPath,
                       stale ? place.staleValueName : place.valueName, command);
  }
}

}  // namespace fwu::test

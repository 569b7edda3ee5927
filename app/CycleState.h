// CycleState: what a start finds of the restart cycle in the registry, read
// once by CycleStore before the start decides anything (app/CycleRules.h).
// Each field holds the reading a start goes by when a read fails: a key that
// does not open for another reason than "not found" counts as there, a
// record that cannot be read keeps the company key, so that nothing is
// removed on a guess. The resume entry is not part of it: its claim is an
// action, whose answer the road start goes by.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace fwu {

// The profile key "Software\Vantrix_ODD\<AppName>".
enum class ProfileFinding {
  Absent,
  // No key and no value but the record of who made the company key (or
  // nothing at all): what a removal of the per-user keys cut short leaves,
  // or a settings road cut right after its first write.
  OnlyItsRecord,
  Present,
};

struct CycleState {
  bool marker = false;
  // The profile key opens for writing: the user who ran the settings road
  // is the one logged on.
  bool profileOpens = false;
  ProfileFinding profile = ProfileFinding::Absent;
  // The company key is somebody else's to keep: the record of an earlier
  // settings road says so, or nobody can tell.
  bool keepParentKey = false;
  std::optional<std::uint32_t> changed;  // "Changed", when it reads
  bool journalOpens = false;             // the profile's "Change" key
  std::uint32_t journalEntries = 0;      // 0 when they cannot be counted

  // Only the settings road writes "Changed" and the journal: a settings road
  // whose cycle has not ended.
  bool Unfinished() const { return changed.has_value() || journalOpens; }
  // The entries to restore: "Changed", or the journal's own count when that
  // is larger (a cut between journalling and writing "Changed" left it low).
  std::uint32_t JournalledCount() const { return std::max(changed.value_or(0), journalEntries); }
};

}  // namespace fwu

// What RestartCycle finds in each registry state a start can meet (the
// table "Registry state at each start" of docs/architecture.md and the
// states a cut or another program leaves), on Windows 98, XP and 7: the
// resume entry lives in a different key from Vista on, and a Run value
// that an earlier release wrote there counts as the entry too.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/RestartCycle.h"
#include "sim/Machine.h"
#include "sim/ScriptedSystem.h"

namespace fwu::test {
namespace {

using sim::Machine;
using sim::Platform;
using sim::Setup;

enum class Entry { None, Current, LeftByEarlierRelease };

struct StateCase {
  const char* state;
  bool marker;
  bool companyKey;  // with a key of another program in it
  bool profileKey;
  std::optional<std::uint32_t> record;   // "Vantrix_ODD_Add"
  std::optional<std::uint32_t> changed;  // "Changed"
  std::uint32_t journalEntries;
  Entry resume;
  const char* found;  // what the cycle reports, in the order a start asks
};

const StateCase kStates[] = {
    {"first start, and after the final restart", false, false, false, std::nullopt,
     std::nullopt, 0, Entry::None,
     "no marker, profile does not open, no cycle, company key goes, 0 to restore, ordinary "
     "start"},
    {"after that restart, same user", true, false, true, 0, 2, 2, Entry::Current,
     "marker, profile opens, unfinished, company key goes, 2 to restore, resumed"},
    {"after that restart, another user", true, false, false, std::nullopt, std::nullopt, 0,
     Entry::None,
     "marker, profile does not open, no cycle, company key goes, 0 to restore, ordinary start"},
    {"after a settings road without resume entry", true, false, true, 0, 2, 2, Entry::None,
     "marker, profile opens, unfinished, company key goes, 2 to restore, ordinary start"},
    {"after that restart, the entry an earlier release wrote", true, false, true, 0, 1, 1,
     Entry::LeftByEarlierRelease,
     "marker, profile opens, unfinished, company key goes, 1 to restore, resumed"},
    {"a removal of the per-user keys cut short", false, false, true, 1, std::nullopt, 0,
     Entry::None,
     "no marker, profile opens, no cycle, only its record, company key kept, 0 to restore, "
     "ordinary start"},
    {"a settings road cut before its record", false, false, true, std::nullopt, std::nullopt,
     0, Entry::None,
     "no marker, profile opens, no cycle, only its record, company key kept, 0 to restore, "
     "ordinary start"},
    {"entries journalled beyond \"Changed\"", true, false, true, 0, 1, 3, Entry::Current,
     "marker, profile opens, unfinished, company key goes, 3 to restore, resumed"},
    {"entries without \"Changed\"", false, false, true, 0, std::nullopt, 2, Entry::None,
     "no marker, profile opens, unfinished, company key goes, 2 to restore, ordinary start"},
    {"\"Changed\" left beside an emptied journal", false, false, true, 0, 2, 0, Entry::None,
     "no marker, profile opens, unfinished, company key goes, 2 to restore, ordinary start"},
    {"the company key of another program, no profile", false, true, false, std::nullopt,
     std::nullopt, 0, Entry::None,
     "no marker, profile does not open, no cycle, company key kept, 0 to restore, ordinary "
     "start"},
    {"a profile whose record says the company key was there", true, true, true, 1, 1, 1,
     Entry::Current,
     "marker, profile opens, unfinished, company key kept, 1 to restore, resumed"},
};

void Seed(MemoryRegistry& registry, const StateCase& c, const ResumePlace& place) {
  if (c.marker) registry.PutKey(kHkeyLocalMachine, kRestartMarkerPath);
  if (c.companyKey) registry.PutKey(kHkeyCurrentUser, std::string(sim::kCompanyPath) + "\\Other");
  if (c.profileKey) registry.PutKey(kHkeyCurrentUser, sim::kProfilePath);
  if (c.record) registry.PutDword(kHkeyCurrentUser, sim::kProfilePath, kKeepParentValue, *c.record);
  if (c.changed) registry.PutDword(kHkeyCurrentUser, sim::kProfilePath, kChangedValue, *c.changed);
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

std::string Found(RestartCycle& cycle) {
  std::string text = cycle.MarkerPresent() ? "marker" : "no marker";
  text += cycle.ProfileOpens() ? ", profile opens" : ", profile does not open";
  text += cycle.Unfinished() ? ", unfinished" : ", no cycle";
  if (cycle.ProfileHoldsOnlyItsRecord()) text += ", only its record";
  text += cycle.KeepParentKey() ? ", company key kept" : ", company key goes";
  text += ", " + std::to_string(cycle.JournalledCount()) + " to restore";
  switch (cycle.ClaimResumeEntry()) {
    case ResumeClaim::NoPlace:
      return text + ", no place";
    case ResumeClaim::Absent:
      return text + ", ordinary start";
    case ResumeClaim::Claimed:
      return text + ", resumed";
  }
  return text;
}

TEST(RestartCycle, FindsEachStateOnEveryFamily) {
  for (Platform platform : {Platform::Win98, Platform::WinXp, Platform::Win7}) {
    for (const StateCase& c : kStates) {
      SCOPED_TRACE(std::string(sim::PlatformName(platform)) + ": " + c.state);
      Machine machine(platform, Setup::Empty);
      const ResumePlace place = ResumePlaceFor(sim::VersionOf(platform), sim::kExeName);
      Seed(machine.registry, c, place);
      sim::ScriptedSystem system;
      Profile profile(machine.registry, sim::kExeName);
      RestartCycle cycle(system, machine.registry, profile, sim::IsNt(platform), place);
      EXPECT_EQ(Found(cycle), c.found);
      // The claim took the entry it found away.
      EXPECT_FALSE(machine.registry.GetValue(kHkeyCurrentUser, place.keyPath, place.valueName));
      if (place.staleKeyPath != nullptr) {
        EXPECT_FALSE(
            machine.registry.GetValue(kHkeyCurrentUser, place.staleKeyPath, place.staleValueName));
      }
    }
  }
}

}  // namespace
}  // namespace fwu::test

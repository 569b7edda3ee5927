// What CycleStore reads in each registry state a start can meet (the table
// "Registry state at each start" of docs/architecture.md and the states a
// cut or another program leaves), on Windows 98, XP and 7, with the claim of
// the resume entry beside it: the entry lives in a different key from Vista
// on, and a Run value that an earlier release wrote there counts as the
// entry too. The read creates no key, and a read that fails gives the
// reading that removes nothing on a guess.
#include <gtest/gtest.h>

#include <string>

#include "app/CycleStore.h"
#include "app/RestartCycle.h"
#include "sim/Machine.h"
#include "sim/ScriptedSystem.h"
#include "tests/app/CycleSeed.h"

namespace fwu::test {
namespace {

using sim::Machine;
using sim::Platform;
using sim::Setup;

struct StateCase {
  const char* state;
  CycleSeed seed;
  const char* found;  // the state read, then the claim's answer
};

CycleSeed Seeded(bool marker, bool companyKey, bool profileKey, std::optional<std::uint32_t> record,
                 std::optional<std::uint32_t> changed, std::uint32_t entries, Entry resume) {
  CycleSeed seed;
  seed.marker = marker;
  seed.companyKey = companyKey;
  seed.profileKey = profileKey;
  seed.record = record;
  seed.changed = changed;
  seed.journalEntries = entries;
  seed.resume = resume;
  return seed;
}

const StateCase kStates[] = {
    {"first start, and after the final restart",
     Seeded(false, false, false, std::nullopt, std::nullopt, 0, Entry::None),
     "no marker, profile does not open, no profile, no cycle, company key goes, 0 to restore, "
     "ordinary start"},
    {"after that restart, same user", Seeded(true, false, true, 0, 2, 2, Entry::Current),
     "marker, profile opens, profile, unfinished, company key goes, 2 to restore, resumed"},
    {"after that restart, another user",
     Seeded(true, false, false, std::nullopt, std::nullopt, 0, Entry::None),
     "marker, profile does not open, no profile, no cycle, company key goes, 0 to restore, "
     "ordinary start"},
    {"after a settings road without resume entry", Seeded(true, false, true, 0, 2, 2, Entry::None),
     "marker, profile opens, profile, unfinished, company key goes, 2 to restore, ordinary start"},
    {"after that restart, the entry an earlier release wrote",
     Seeded(true, false, true, 0, 1, 1, Entry::LeftByEarlierRelease),
     "marker, profile opens, profile, unfinished, company key goes, 1 to restore, resumed"},
    {"a removal of the per-user keys cut short",
     Seeded(false, false, true, 1, std::nullopt, 0, Entry::None),
     "no marker, profile opens, only its record, no cycle, company key kept, 0 to restore, "
     "ordinary start"},
    {"a settings road cut before its record",
     Seeded(false, false, true, std::nullopt, std::nullopt, 0, Entry::None),
     "no marker, profile opens, only its record, no cycle, company key kept, 0 to restore, "
     "ordinary start"},
    {"entries journalled beyond \"Changed\"", Seeded(true, false, true, 0, 1, 3, Entry::Current),
     "marker, profile opens, profile, unfinished, company key goes, 3 to restore, resumed"},
    {"entries without \"Changed\"", Seeded(false, false, true, 0, std::nullopt, 2, Entry::None),
     "no marker, profile opens, profile, unfinished, company key goes, 2 to restore, ordinary "
     "start"},
    {"\"Changed\" left beside an emptied journal", Seeded(false, false, true, 0, 2, 0, Entry::None),
     "no marker, profile opens, profile, unfinished, company key goes, 2 to restore, ordinary "
     "start"},
    {"the company key of another program, no profile",
     Seeded(false, true, false, std::nullopt, std::nullopt, 0, Entry::None),
     "no marker, profile does not open, no profile, no cycle, company key kept, 0 to restore, "
     "ordinary start"},
    {"a profile whose record says the company key was there",
     Seeded(true, true, true, 1, 1, 1, Entry::Current),
     "marker, profile opens, profile, unfinished, company key kept, 1 to restore, resumed"},
};

std::string Described(const CycleState& state) {
  std::string text = state.marker ? "marker" : "no marker";
  text += state.profileOpens ? ", profile opens" : ", profile does not open";
  switch (state.profile) {
    case ProfileFinding::Absent:
      text += ", no profile";
      break;
    case ProfileFinding::OnlyItsRecord:
      text += ", only its record";
      break;
    case ProfileFinding::Present:
      text += ", profile";
      break;
  }
  text += state.Unfinished() ? ", unfinished" : ", no cycle";
  text += state.keepParentKey ? ", company key kept" : ", company key goes";
  return text + ", " + std::to_string(state.JournalledCount()) + " to restore";
}

std::string Described(ResumeClaim claim) {
  switch (claim) {
    case ResumeClaim::NoPlace:
      return "no place";
    case ResumeClaim::Absent:
      return "ordinary start";
    case ResumeClaim::Claimed:
      return "resumed";
  }
  return "?";
}

TEST(CycleStore, ReadsEachStateOnEveryFamily) {
  for (Platform platform : {Platform::Win98, Platform::WinXp, Platform::Win7}) {
    for (const StateCase& c : kStates) {
      SCOPED_TRACE(std::string(sim::PlatformName(platform)) + ": " + c.state);
      Machine machine(platform, Setup::Empty);
      const ResumePlace place = ResumePlaceFor(sim::VersionOf(platform), sim::kExeName);
      Seed(machine.registry, c.seed, place);
      const std::string before = machine.registry.DumpAll();
      Profile profile(machine.registry, sim::kExeName);
      const CycleState state = CycleStore(machine.registry, profile).Read();
      // Only read: a key made by the read would stay when nothing else
      // changes, and tell a later settings road that the company key was
      // somebody else's.
      EXPECT_EQ(machine.registry.DumpAll(), before);
      EXPECT_EQ(machine.registry.OpenHandleCount(), 0u);
      sim::ScriptedSystem system;
      RestartCycle cycle(system, machine.registry, profile, sim::IsNt(platform), place);
      EXPECT_EQ(Described(state) + ", " + Described(cycle.ClaimResumeEntry()), c.found);
      // The claim took the entry it found away.
      EXPECT_FALSE(machine.registry.GetValue(kHkeyCurrentUser, place.keyPath, place.valueName));
      if (place.staleKeyPath != nullptr) {
        EXPECT_FALSE(
            machine.registry.GetValue(kHkeyCurrentUser, place.staleKeyPath, place.staleValueName));
      }
    }
  }
}

// A read that fails for another reason than "not found" removes nothing on
// a guess: the key counts as there, the company key is kept, the entries
// that cannot be counted leave "Changed" to go by.
TEST(CycleStore, AReadThatFailsRemovesNothingOnAGuess) {
  const std::string journal = std::string(sim::kProfilePath) + "\\" + kJournalKey;
  struct Case {
    const char* fault;
    RegCall call;
    std::string path;
    const char* found;
  };
  const Case cases[] = {
      {"the profile key does not open", RegCall::OpenKeyEx, sim::kProfilePath,
       "marker, profile does not open, profile, no cycle, company key kept, 0 to restore"},
      {"the profile's values do not read", RegCall::QueryValueEx, sim::kProfilePath,
       "marker, profile opens, profile, unfinished, company key kept, 3 to restore"},
      // The journal's count too, below the profile.
      {"the profile's counts do not read", RegCall::QueryInfoKey, sim::kProfilePath,
       "marker, profile opens, profile, unfinished, company key goes, 2 to restore"},
      {"the journal's count does not read", RegCall::QueryInfoKey, journal,
       "marker, profile opens, profile, unfinished, company key goes, 2 to restore"},
      {"the journal does not open", RegCall::OpenKeyEx, journal,
       "marker, profile opens, profile, unfinished, company key goes, 2 to restore"},
      // Nor the profile below it; a company key that does not open is not
      // removed either, whatever the reading says.
      {"the company key does not open", RegCall::OpenKeyEx, sim::kCompanyPath,
       "marker, profile does not open, profile, no cycle, company key goes, 0 to restore"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Machine machine(Platform::WinXp, Setup::Empty);
    const ResumePlace place = ResumePlaceFor(sim::VersionOf(Platform::WinXp), sim::kExeName);
    CycleSeed seed;
    seed.marker = true;
    seed.profileKey = true;
    seed.record = 0;
    seed.changed = 2;
    seed.journalEntries = 3;
    Seed(machine.registry, seed, place);
    machine.registry.FailOnPath(c.call, kHkeyCurrentUser, c.path, err::kAccessDenied);
    Profile profile(machine.registry, sim::kExeName);
    EXPECT_EQ(Described(CycleStore(machine.registry, profile).Read()), c.found);
  }
}

}  // namespace
}  // namespace fwu::test

// The decision of a start on the restart cycle over every registry state a
// start can meet (the table "Registry state at each start" of
// docs/architecture.md, the starts without a target that end or keep a
// cycle, and what a cut leaves), on Windows 98, XP and 7, where the resume
// entry differs: each state is written into the registry and read by the
// store, the plan is made at the marker and again after the search, and
// the road start follows from the claim of the resume entry, in the order
// a start does them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/CycleRules.h"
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

TargetSearchResult Found() {
  TargetSearchResult search;
  search.targetFound = true;
  search.targetIndex = 0;
  return search;
}

TargetSearchResult NoTarget(bool currentDriveSeen, bool modelDriveUnusable) {
  TargetSearchResult search;
  search.currentDriveSeen = currentDriveSeen;
  search.modelDriveUnusable = modelDriveUnusable;
  return search;
}

// What the end of a cycle goes by.
std::string EndFacts(const StartPlan& plan) {
  return std::to_string(plan.entriesToRestore) + " to restore, company key " +
         (plan.keepParentKey ? "kept" : "goes");
}

// What the start does, in words, so that a failing row says all of it.
std::string Describe(const StartPlan& plan) {
  const EndPlan& end = plan.withoutTarget;
  std::string text = end.removeResumeEntry ? "resume entry goes" : "resume entry stays";
  if (end.removeMarker) text += ", marker goes";
  if (end.removeLeftoverProfile) text += ", then the profile left with only its record";
  if (end.finishCycle) text += ", the cycle is finished (" + EndFacts(plan) + ")";
  text += end.message == AppMessage::FirmwareCurrent ? ", \"firmware is current\""
                                                     : ", \"not found\"";
  return text;
}

std::string Describe(const RoadStart& start, const StartPlan& plan) {
  std::string text = start.askAgreement ? "agreement" : "no agreement";
  text += start.writeResumeEntry ? ", resume entry written" : ", no resume entry";
  text += start.rebootText == AppMessage::RebootResumes ? ", \"resumes\"" : ", \"by hand\"";
  return text + ", then " + EndFacts(plan);
}

CycleSeed Nothing() { return CycleSeed{}; }

CycleSeed Cycle(bool marker, Entry resume) {
  CycleSeed seed;
  seed.marker = marker;
  seed.profileKey = true;
  seed.record = 0;
  seed.changed = 2;
  seed.journalEntries = 2;
  seed.resume = resume;
  return seed;
}

CycleSeed OtherUser() {
  CycleSeed seed;
  seed.marker = true;
  return seed;
}

struct StartCase {
  const char* start;
  CycleSeed seed;
  TargetSearchResult search;
  const char* then;  // what the start does after the marker
  const char* atMarker = "";
  bool modulePath = true;  // the module path gives the resume entry's text
  bool runKeyOpens = true;
};

const StartCase kStarts[] = {
    {"first start", Nothing(), Found(),
     "agreement, resume entry written, \"resumes\", then 0 to restore, company key goes"},
    {"first start, no key for the resume entry", Nothing(), Found(),
     "agreement, no resume entry, \"by hand\", then 0 to restore, company key goes", "", true,
     false},
    {"first start, no module path", Nothing(), Found(),
     "agreement, no resume entry, \"by hand\", then 0 to restore, company key goes", "", false},
    {"after that restart, same user", Cycle(true, Entry::Current), Found(),
     "no agreement, resume entry written, \"resumes\", then 2 to restore, company key goes",
     "marker goes; "},
    {"after that restart, the entry an earlier release wrote",
     Cycle(true, Entry::LeftByEarlierRelease), Found(),
     "no agreement, resume entry written, \"resumes\", then 2 to restore, company key goes",
     "marker goes; "},
    {"after that restart, another user", OtherUser(), Found(), "\"different user\", end"},
    {"after that restart, another user, no target", OtherUser(), NoTarget(false, false),
     "\"different user\", end"},
    {"after a settings road without resume entry", Cycle(true, Entry::None), Found(),
     "agreement, resume entry written, \"resumes\", then 2 to restore, company key goes",
     "marker goes; "},
    {"after the final restart", Nothing(), NoTarget(true, false),
     "resume entry goes, \"firmware is current\""},
    {"no drive of the model, no cycle", Nothing(), NoTarget(false, false),
     "resume entry goes, \"not found\""},
    {"a drive that gave no answer, no cycle", Nothing(), NoTarget(false, true),
     "resume entry goes, \"not found\""},
    {"cycle cut short, its drive gone", Cycle(true, Entry::Current), NoTarget(false, false),
     "resume entry goes, the cycle is finished (2 to restore, company key goes), \"not found\"",
     "marker goes; "},
    {"cycle cut short after the drive took the firmware", Cycle(true, Entry::Current),
     NoTarget(true, false),
     "resume entry goes, the cycle is finished (2 to restore, company key goes), \"firmware is "
     "current\"",
     "marker goes; "},
    {"cycle whose drive gave no answer this time", Cycle(true, Entry::Current),
     NoTarget(false, true), "resume entry stays, \"not found\"", "marker goes; "},
    {"cycle whose drive gave no answer, a current drive beside it", Cycle(false, Entry::Current),
     NoTarget(true, true), "resume entry stays, \"firmware is current\""},
    {"a removal of the per-user keys cut short",
     [] {
       CycleSeed seed;
       seed.profileKey = true;
       seed.record = 1;
       return seed;
     }(),
     NoTarget(true, false),
     "resume entry goes, marker goes, then the profile left with only its record, \"firmware is "
     "current\""},
    {"a profile holding another value, no cycle",
     [] {
       CycleSeed seed;
       seed.profileKey = true;
       seed.record = 0;
       seed.otherValue = true;
       return seed;
     }(),
     NoTarget(false, false), "resume entry goes, marker goes, \"not found\""},
    {"entries journalled beyond \"Changed\", the company key another program's",
     [] {
       CycleSeed seed = Cycle(true, Entry::Current);
       seed.companyKey = true;
       seed.record = 1;
       seed.changed = 1;
       seed.journalEntries = 3;
       return seed;
     }(),
     Found(),
     "no agreement, resume entry written, \"resumes\", then 3 to restore, company key kept",
     "marker goes; "},
};

std::string AtMarker(const StartPlan& plan) {
  switch (plan.atMarker) {
    case MarkerStep::Continue:
      return "";
    case MarkerStep::RemoveAndGo:
      return "marker goes; ";
    case MarkerStep::SendAway:
      return "sent away; ";
  }
  return "?";
}

TEST(CycleRules, EachStateOnEveryFamilyGetsItsPlan) {
  for (Platform platform : {Platform::Win98, Platform::WinXp, Platform::Win7}) {
    for (const StartCase& c : kStarts) {
      SCOPED_TRACE(std::string(sim::PlatformName(platform)) + ": " + c.start);
      Machine machine(platform, Setup::Empty);
      const ResumePlace place = ResumePlaceFor(sim::VersionOf(platform), sim::kExeName);
      Seed(machine.registry, c.seed, place);
      if (!c.runKeyOpens) {
        for (RegCall call : {RegCall::OpenKeyEx, RegCall::CreateKeyEx}) {
          machine.registry.FailOnPath(call, kHkeyCurrentUser, place.keyPath, err::kAccessDenied);
        }
      }
      Profile profile(machine.registry, sim::kExeName);
      const CycleState state = CycleStore(machine.registry, profile).Read();

      // Before the search the plan holds only what the start does at the
      // marker: no claim, and none of the actions of an end without a
      // target (their description when none is asked for).
      const std::string noEndAction = "resume entry stays, \"not found\"";
      const StartPlan early = PlanStart(state, nullptr);
      EXPECT_FALSE(early.claimResumeEntry);
      EXPECT_EQ(Describe(early), noEndAction);
      std::string done;
      if (early.atMarker == MarkerStep::SendAway) {
        done = "\"different user\", end";
      } else {
        const StartPlan plan = PlanStart(state, &c.search);
        EXPECT_EQ(plan.atMarker, early.atMarker);
        done = AtMarker(plan);
        if (!c.search.targetFound) {
          EXPECT_FALSE(plan.claimResumeEntry);
          done += Describe(plan);
        } else {
          EXPECT_EQ(Describe(plan), noEndAction);
          std::optional<ResumeClaim> claim;
          if (plan.claimResumeEntry && c.modulePath) {
            sim::ScriptedSystem system;
            RestartCycle cycle(system, machine.registry, profile, sim::IsNt(platform), place);
            claim = cycle.ClaimResumeEntry();
          }
          done += Describe(PlanRoadStart(claim), plan);
        }
      }
      EXPECT_EQ(done, std::string(c.atMarker) + c.then);
    }
  }
}

}  // namespace
}  // namespace fwu::test

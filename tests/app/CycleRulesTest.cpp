// The decisions of a start on the restart cycle, one row per kind of start
// (the table "Registry state at each start" of docs/architecture.md and the
// starts without a target that end or keep a cycle), each played through
// the rules in the order a start asks them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/CycleRules.h"

namespace fwu::test {
namespace {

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

// What a start then does, in words, so that a failing row says all of it.
std::string Describe(const EndPlan& plan) {
  std::string text = plan.removeResumeEntry ? "resume entry goes" : "resume entry stays";
  if (plan.sweepLeftoverProfile) text += ", a profile left with only its record goes";
  if (plan.finishCycle) text += ", the cycle is finished";
  text += plan.message == AppMessage::FirmwareCurrent ? ", \"firmware is current\""
                                                      : ", \"not found\"";
  return text;
}

std::string Describe(const RoadStart& start) {
  std::string text = start.askAgreement ? "agreement" : "no agreement";
  text += start.writeResumeEntry ? ", resume entry written" : ", no resume entry";
  text += start.rebootText == AppMessage::RebootResumes ? ", \"resumes\"" : ", \"by hand\"";
  return text;
}

struct StartCase {
  const char* start;
  // What the start finds, each only where it is asked.
  bool marker;
  bool profile;  // with a marker only
  TargetSearchResult search;
  bool unfinished;       // without a target only
  ResumeFinding resume;  // with a target only
  // What it does.
  MarkerStep atMarker;
  const char* then;  // Describe of the plan; null when sent away
};

const StartCase kStarts[] = {
    {"first start", false, false, Found(), false, ResumeFinding::Absent, MarkerStep::Continue,
     "agreement, resume entry written, \"resumes\""},
    {"first start, no key for the resume entry", false, false, Found(), false,
     ResumeFinding::NoPlace, MarkerStep::Continue,
     "agreement, no resume entry, \"by hand\""},
    {"first start, no module path", false, false, Found(), false, ResumeFinding::NoPath,
     MarkerStep::Continue, "agreement, no resume entry, \"by hand\""},
    {"after that restart, same user", true, true, Found(), false, ResumeFinding::Claimed,
     MarkerStep::RemoveAndGo, "no agreement, resume entry written, \"resumes\""},
    {"after that restart, another user", true, false, Found(), false, ResumeFinding::Absent,
     MarkerStep::SendAway, nullptr},
    {"after that restart, another user, no target", true, false, NoTarget(false, false), true,
     ResumeFinding::Absent, MarkerStep::SendAway, nullptr},
    {"after a settings road without resume entry", true, true, Found(), false,
     ResumeFinding::Absent, MarkerStep::RemoveAndGo,
     "agreement, resume entry written, \"resumes\""},
    {"after the final restart", false, false, NoTarget(true, false), false,
     ResumeFinding::Absent, MarkerStep::Continue,
     "resume entry goes, a profile left with only its record goes, \"firmware is current\""},
    {"no drive of the model, no cycle", false, false, NoTarget(false, false), false,
     ResumeFinding::Absent, MarkerStep::Continue,
     "resume entry goes, a profile left with only its record goes, \"not found\""},
    {"cycle cut short, its drive gone", true, true, NoTarget(false, false), true,
     ResumeFinding::Absent, MarkerStep::RemoveAndGo,
     "resume entry goes, the cycle is finished, \"not found\""},
    {"cycle cut short after the drive took the firmware", true, true, NoTarget(true, false),
     true, ResumeFinding::Absent, MarkerStep::RemoveAndGo,
     "resume entry goes, the cycle is finished, \"firmware is current\""},
    {"cycle whose drive gave no answer this time", true, true, NoTarget(false, true), true,
     ResumeFinding::Absent, MarkerStep::RemoveAndGo, "resume entry stays, \"not found\""},
    {"cycle whose drive gave no answer, a current drive beside it", false, false,
     NoTarget(true, true), true, ResumeFinding::Absent, MarkerStep::Continue,
     "resume entry stays, \"firmware is current\""},
    {"a drive that gave no answer, no cycle", false, false, NoTarget(false, true), false,
     ResumeFinding::Absent, MarkerStep::Continue,
     "resume entry goes, a profile left with only its record goes, \"not found\""},
};

TEST(CycleRules, EachKindOfStartDoesWhatItsStateAsksFor) {
  for (const StartCase& c : kStarts) {
    SCOPED_TRACE(c.start);
    const MarkerStep step = DecideAtMarker(c.marker, c.profile);
    EXPECT_EQ(step, c.atMarker);
    std::optional<std::string> then;
    if (step != MarkerStep::SendAway) {
      then = c.search.targetFound ? Describe(PlanRoadStart(c.resume))
                                  : Describe(PlanEndWithoutTarget(c.unfinished, c.search));
    }
    EXPECT_EQ(then, c.then ? std::optional<std::string>(c.then) : std::nullopt);
  }
}

}  // namespace
}  // namespace fwu::test

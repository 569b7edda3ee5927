// The decision of a start on the restart cycle, as one pure function of the
// state read at the start (app/CycleState.h) and of the target search's
// result: what it does at the restart marker, without a target, and on the
// way into the roads. UpdateApp carries the plan out, in this order;
// RestartCycle does each action. How the roads begin depends on the answer
// of one of those actions, the claim of the resume entry, and is the second
// function here.
#pragma once

#include <cstdint>
#include <optional>

#include "app/AppTexts.h"
#include "app/CycleState.h"
#include "app/ResumeEntry.h"
#include "update/TargetSearch.h"

namespace fwu {

// What the start does at the restart marker.
enum class MarkerStep {
  Continue,     // no marker: no cycle waits for a restart
  RemoveAndGo,  // the marker and this user's profile: the restart came
  SendAway,     // the marker without the profile: another user's cycle
};

// What a start without a target does to the cycle, in this order, and the
// message it ends with.
struct EndPlan {
  bool removeResumeEntry = false;
  // A profile is there but no cycle: the marker goes (again), and once it
  // has, a profile key left holding only the record of who made the company
  // key goes with the per-user keys.
  bool removeMarker = false;
  bool removeLeftoverProfile = false;
  // The journalled settings are put back, and the per-user keys go.
  bool finishCycle = false;
  AppMessage message = AppMessage::TargetNotFound;
};

struct StartPlan {
  MarkerStep atMarker = MarkerStep::Continue;
  // With a search that found no target.
  EndPlan withoutTarget;
  // With a search that found one: the resume entry is claimed (when the
  // module path gives its text), then the roads begin as PlanRoadStart says.
  bool claimResumeEntry = false;
  // What the end of the cycle goes by, on either road or without a target.
  bool keepParentKey = false;
  std::uint32_t entriesToRestore = 0;
};

// search null: the start has not searched yet, and the plan holds only what
// it does at the marker (a start sent away sends no drive command).
StartPlan PlanStart(const CycleState& state, const TargetSearchResult* search);

// How the roads begin.
struct RoadStart {
  bool askAgreement = true;      // not when the user gave it before the restart
  bool writeResumeEntry = true;  // else the user starts the program again by hand
  AppMessage rebootText = AppMessage::RebootResumes;
};

// claim: the answer of the resume entry's claim; none when the module path
// gave no entry text, and the entry was not asked for.
RoadStart PlanRoadStart(std::optional<ResumeClaim> claim);

}  // namespace fwu

// The decisions a start makes on the restart cycle, as pure functions of
// what it found: at the restart marker, after a target search that found no
// drive to update, and on the way into the roads. RestartCycle finds the
// facts in the registry and carries the actions out; UpdateApp asks these
// rules between the two, at the moment each fact has been found.
#pragma once

#include "app/AppTexts.h"
#include "update/TargetSearch.h"

namespace fwu {

// What the start does at the restart marker.
enum class MarkerStep {
  Continue,     // no marker: no cycle waits for a restart
  RemoveAndGo,  // the marker and this user's profile: the restart came
  SendAway,     // the marker without the profile: another user's cycle
};

// profileOpens counts only when a marker is there (it is not asked else).
MarkerStep DecideAtMarker(bool markerPresent, bool profileOpens);

// What a start without a target does to the cycle, and the message it ends
// with.
struct EndPlan {
  bool removeResumeEntry = false;
  // A profile key left holding only the record of who made the company key
  // goes, once the marker has.
  bool sweepLeftoverProfile = false;
  // The journalled settings are put back, and the per-user keys go.
  bool finishCycle = false;
  AppMessage message = AppMessage::TargetNotFound;
};

// cycleUnfinished: the profile shows a settings road whose cycle has not
// ended.
EndPlan PlanEndWithoutTarget(bool cycleUnfinished, const TargetSearchResult& search);

// What the start found of its resume entry once a target was found:
// NoPath when the module path gave no entry text (the entry is then not
// asked for), else the claim's answer.
enum class ResumeFinding { NoPath, NoPlace, Absent, Claimed };

// How the roads begin.
struct RoadStart {
  bool askAgreement = true;      // not when the user gave it before the restart
  bool writeResumeEntry = true;  // else the user starts the program again by hand
  AppMessage rebootText = AppMessage::RebootResumes;
};

RoadStart PlanRoadStart(ResumeFinding resume);

}  // namespace fwu

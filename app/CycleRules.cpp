// The decision of a start on the restart cycle.
#include "app/CycleRules.h"

namespace fwu {

namespace {

MarkerStep AtMarker(const CycleState& state) {
  if (!state.marker) return MarkerStep::Continue;
  // The settings road wrote the profile under the user who ran it; without
  // it the journal and the resume entry belong to somebody else.
  return state.profileOpens ? MarkerStep::RemoveAndGo : MarkerStep::SendAway;
}

EndPlan WithoutTarget(const CycleState& state, const TargetSearchResult& search) {
  // A cycle cut short after the drive took the new firmware, or whose drive
  // has gone, leaves changed settings that no road would ever put back: they
  // are restored here, without a restart, as the end of the update road
  // would have done, and the resume entry goes with them since nothing is
  // left to resume. A drive of the model that is there but gave no answer
  // this time keeps both: the next logon then retries the update without a
  // second settings restart. A resume entry with no cycle left to resume
  // (its removal failed on the start that finished the update) would start
  // the program at every logon: it goes too.
  const bool unfinished = state.Unfinished();
  EndPlan plan;
  plan.removeResumeEntry = !search.modelDriveUnusable || !unfinished;
  // A removal of the per-user keys cut short can leave the profile key with
  // nothing in it but the record; it goes for the same reason as at the end
  // of a cycle, and the company key with it by the same rule. A restart
  // marker without the profile would stop every later start with the
  // different-user message: the profile goes only once the marker has.
  plan.removeMarker = !unfinished && state.profile != ProfileFinding::Absent;
  plan.removeLeftoverProfile = !unfinished && state.profile == ProfileFinding::OnlyItsRecord;
  plan.finishCycle = !search.modelDriveUnusable && unfinished;
  plan.message =
      search.currentDriveSeen ? AppMessage::FirmwareCurrent : AppMessage::TargetNotFound;
  return plan;
}

}  // namespace

StartPlan PlanStart(const CycleState& state, const TargetSearchResult* search) {
  StartPlan plan;
  plan.atMarker = AtMarker(state);
  plan.keepParentKey = state.keepParentKey;
  // A change cut short before "Changed" was written left entries that the
  // count does not know of; they are restored all the same.
  plan.entriesToRestore = state.JournalledCount();
  if (search == nullptr || plan.atMarker == MarkerStep::SendAway) return plan;
  if (search->targetFound) {
    // The entry written before the restart has done its work once the start
    // got this far.
    plan.claimResumeEntry = true;
  } else {
    plan.withoutTarget = WithoutTarget(state, *search);
  }
  return plan;
}

RoadStart PlanRoadStart(std::optional<ResumeClaim> claim) {
  RoadStart start;
  // The entry written before the restart marks a resumed start.
  start.askAgreement = claim != ResumeClaim::Claimed;
  start.writeResumeEntry = claim == ResumeClaim::Absent || claim == ResumeClaim::Claimed;
  start.rebootText =
      start.writeResumeEntry ? AppMessage::RebootResumes : AppMessage::RebootByHand;
  return start;
}

}  // namespace fwu

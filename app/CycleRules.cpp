// The decisions of a start on the restart cycle.
#include "app/CycleRules.h"

namespace fwu {

MarkerStep DecideAtMarker(bool markerPresent, bool profileOpens) {
  if (!markerPresent) return MarkerStep::Continue;
  // The settings road wrote the profile under the user who ran it; without
  // it the journal and the resume entry belong to somebody else.
  return profileOpens ? MarkerStep::RemoveAndGo : MarkerStep::SendAway;
}

EndPlan PlanEndWithoutTarget(bool cycleUnfinished, const TargetSearchResult& search) {
  // A cycle cut short after the drive took the new firmware, or whose drive
  // has gone, leaves changed settings that no road would ever put back: they
  // are restored here, without a restart, as the end of the update road
  // would have done, and the resume entry goes with them since nothing is
  // left to resume. A drive of the model that is there but gave no answer
  // this time keeps both: the next logon then retries the update without a
  // second settings restart. A resume entry with no cycle left to resume
  // (its removal failed on the start that finished the update) would start
  // the program at every logon: it goes too.
  EndPlan plan;
  plan.removeResumeEntry = !search.modelDriveUnusable || !cycleUnfinished;
  // A removal of the per-user keys cut short can leave the profile key with
  // nothing in it but the record; it goes for the same reason as at the end
  // of a cycle, and the company key with it by the same rule.
  plan.sweepLeftoverProfile = !cycleUnfinished;
  plan.finishCycle = !search.modelDriveUnusable && cycleUnfinished;
  plan.message =
      search.currentDriveSeen ? AppMessage::FirmwareCurrent : AppMessage::TargetNotFound;
  return plan;
}

RoadStart PlanRoadStart(ResumeFinding resume) {
  RoadStart start;
  // The entry written before the restart marks a resumed start.
  start.askAgreement = resume != ResumeFinding::Claimed;
  start.writeResumeEntry = resume == ResumeFinding::Absent || resume == ResumeFinding::Claimed;
  start.rebootText =
      start.writeResumeEntry ? AppMessage::RebootResumes : AppMessage::RebootByHand;
  return start;
}

}  // namespace fwu

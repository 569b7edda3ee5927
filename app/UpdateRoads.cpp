// The second half of the start-up: the target search, the resume check, the
// agreement, and then either the settings road (change and journal the
// settings, register the resume entry, restart) or the update road (the main
// window, then restore the journalled settings and restart).
#include <cstdio>

#include "app/AppTexts.h"
#include "app/CycleRules.h"
#include "app/ProgramPath.h"
#include "app/RestartCycle.h"
#include "app/SettingsJournal.h"
#include "app/UpdateApp.h"

namespace fwu {

bool UpdateApp::BuildResumePath(char* out, std::uint32_t size) {
  char modulePath[kPathBufferSize] = {};
  const std::uint32_t length = system_.GetModuleFileName(modulePath, sizeof(modulePath));
  if (length == 0 || length >= sizeof(modulePath)) return false;
  return BuildResumeEntry(modulePath, out, size);
}

void UpdateApp::EndWithoutTarget(const TargetSearchResult& search) {
  RestartCycle cycle = Cycle();
  const EndPlan plan = PlanEndWithoutTarget(cycle.Unfinished(), search);
  if (plan.removeResumeEntry) cycle.RemoveResumeEntry();
  if (plan.sweepLeftoverProfile && cycle.ProfileKeyExists() && cycle.RemoveMarker() &&
      cycle.ProfileHoldsOnlyItsRecord()) {
    cycle.RemoveUserKeys(cycle.KeepParentKey());
  }
  if (plan.finishCycle) {
    const bool keepParentKey = cycle.KeepParentKey();
    changeCount_ = cycle.JournalledCount();
    cycle.Finish(keepParentKey, &changeCount_);
  }
  if (plan.message == AppMessage::FirmwareCurrent) {
    ShowMessage(AppMessageText(plan.message, Japanese()));
    return;
  }
  char text[1024];
  std::snprintf(text, sizeof(text), AppMessageText(plan.message, Japanese()), kModelName);
  ShowMessage(text);
}

void UpdateApp::RunUpdateRoads() {
  const TargetSearchResult search = SearchTarget(bus_, package_, searchBuffer_);
  if (!search.targetFound) {
    EndWithoutTarget(search);
    return;
  }
  RestartCycle cycle = Cycle();

  // The resume entry names this program's own file, wherever the user's
  // current directory happens to be. The entry written before the restart
  // has done its work once the start got this far.
  char resumePath[kPathBufferSize] = {};
  ResumeFinding resume = ResumeFinding::NoPath;
  if (BuildResumePath(resumePath, sizeof(resumePath))) {
    switch (cycle.ClaimResumeEntry()) {
      case ResumeClaim::NoPlace:
        resume = ResumeFinding::NoPlace;
        break;
      case ResumeClaim::Claimed:
        resume = ResumeFinding::Claimed;
        break;
      case ResumeClaim::Absent:
        resume = ResumeFinding::Absent;
        break;
    }
  }
  const RoadStart start = PlanRoadStart(resume);

  if (start.askAgreement && dialogs_.RunAgreement(kModelName) == kDialogDeclined) return;

  const bool keepParentKey = cycle.KeepParentKey();

  // Inspect only: no setting changes before the user agrees to the restart.
  SettingsJournal journal = cycle.Journal();
  if (journal.InspectSettings()) {
    // The settings road.
    if (dialogs_.ShowNotice(NoticeKind::Reboot, Japanese(),
                            AppMessageText(start.rebootText, Japanese())) == kDialogDeclined) {
      return;
    }
    cycle.Begin(journal, keepParentKey, start.writeResumeEntry ? resumePath : nullptr,
                &changeCount_);
    RestoreScreenSaver();
    (void)RestartSystem();  // a refused restart leaves the state for the next start
    return;
  }

  // The update road. A change cut short before "Changed" was written left
  // entries that the count does not know of; they are restored all the same.
  const bool companyExisted = cycle.CompanyKeyExists();
  const bool profileExisted = cycle.ProfileKeyExists();
  changeCount_ = cycle.JournalledCount();
  (void)dialogs_.ShowNotice(NoticeKind::Warning, Japanese(), nullptr);
  if (dialogs_.RunUpdateWindow(bus_, static_cast<int>(changeCount_)) == UpdateResult::Leave) {
    // Keys left empty would make a later settings road take the company key
    // for another program's and keep it for ever.
    cycle.RemoveKeysMadeByRead(companyExisted, profileExisted);
    return;
  }
  cycle.Finish(keepParentKey, &changeCount_);
  RestoreScreenSaver();
  (void)RestartSystem();
}

}  // namespace fwu

// The second half of the start-up: the target search, the resume check, the
// agreement, and then either the settings road (change and journal the
// settings, register the resume entry, restart) or the update road (the main
// window, then restore the journalled settings and restart).
#include <cstdio>
#include <optional>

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

void UpdateApp::EndWithoutTarget(const StartPlan& plan) {
  RestartCycle cycle = Cycle();
  const EndPlan& end = plan.withoutTarget;
  if (end.removeResumeEntry) cycle.RemoveResumeEntry();
  if (end.removeMarker && cycle.RemoveMarker() && end.removeLeftoverProfile) {
    cycle.RemoveUserKeys(plan.keepParentKey);
  }
  if (end.finishCycle) {
    changeCount_ = plan.entriesToRestore;
    cycle.Finish(plan.keepParentKey, &changeCount_);
  }
  if (end.message == AppMessage::FirmwareCurrent) {
    ShowMessage(AppMessageText(end.message, Japanese()));
    return;
  }
  char text[1024];
  std::snprintf(text, sizeof(text), AppMessageText(end.message, Japanese()), kModelName);
  ShowMessage(text);
}

void UpdateApp::RunUpdateRoads(const CycleState& state) {
  const TargetSearchResult search = SearchTarget(bus_, package_, searchBuffer_);
  const StartPlan plan = PlanStart(state, &search);
  if (!search.targetFound) {
    EndWithoutTarget(plan);
    return;
  }
  RestartCycle cycle = Cycle();

  // The resume entry names this program's own file, wherever the user's
  // current directory happens to be.
  char resumePath[kPathBufferSize] = {};
  std::optional<ResumeClaim> claim;
  if (plan.claimResumeEntry && BuildResumePath(resumePath, sizeof(resumePath))) {
    claim = cycle.ClaimResumeEntry();
  }
  const RoadStart start = PlanRoadStart(claim);

  if (start.askAgreement && dialogs_.RunAgreement(kModelName) == kDialogDeclined) return;

  // Inspect only: no setting changes before the user agrees to the restart.
  SettingsJournal journal = cycle.Journal();
  if (journal.InspectSettings()) {
    // The settings road.
    if (dialogs_.ShowNotice(NoticeKind::Reboot, Japanese(),
                            AppMessageText(start.rebootText, Japanese())) == kDialogDeclined) {
      return;
    }
    cycle.Begin(journal, plan.keepParentKey, start.writeResumeEntry ? resumePath : nullptr,
                &changeCount_);
    RestoreScreenSaver();
    (void)RestartSystem();  // a refused restart leaves the state for the next start
    return;
  }

  // The update road.
  changeCount_ = plan.entriesToRestore;
  (void)dialogs_.ShowNotice(NoticeKind::Warning, Japanese(), nullptr);
  if (dialogs_.RunUpdateWindow(bus_, static_cast<int>(changeCount_)) == UpdateResult::Leave) {
    return;
  }
  cycle.Finish(plan.keepParentKey, &changeCount_);
  RestoreScreenSaver();
  (void)RestartSystem();
}

}  // namespace fwu

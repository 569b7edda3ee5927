// The second half of the start-up: the target search, the resume check, the
// agreement, and then either the settings road (change and journal the
// settings, register the resume entry, restart) or the update road (the main
// window, then restore the journalled settings and restart).
#include <cstdio>

#include "app/AppTexts.h"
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
  // A cycle cut short after the drive took the new firmware, or whose drive
  // has gone, leaves changed settings that no road would ever put back: they
  // are restored here, without a restart, as the end of the update road
  // would have done, and the resume entry goes with them since nothing is
  // left to resume. A drive of the model that is there but gave no answer
  // this time keeps both: the next logon then retries the update without a
  // second settings restart. A resume entry with no cycle left to resume
  // (its removal failed on the start that finished the update) would start
  // the program at every logon: it goes too.
  RestartCycle cycle = Cycle();
  const bool unfinished = cycle.Unfinished();
  if (!search.modelDriveUnusable || !unfinished) cycle.RemoveResumeEntry();
  // A removal of the per-user keys cut short can leave the profile key with
  // nothing in it but the record of who made the company key; it goes once
  // the marker has, for the same reason as at the end of a cycle, and the
  // company key with it by the same rule.
  if (!unfinished && cycle.ProfileKeyExists() && cycle.RemoveMarker() &&
      cycle.ProfileHoldsOnlyItsRecord()) {
    cycle.RemoveUserKeys(cycle.KeepParentKey());
  }
  if (!search.modelDriveUnusable && unfinished) {
    const bool keepParentKey = cycle.KeepParentKey();
    changeCount_ = cycle.JournalledCount();
    cycle.Finish(keepParentKey, &changeCount_);
  }
  if (search.currentDriveSeen) {
    ShowMessage(AppMessageText(AppMessage::FirmwareCurrent, Japanese()));
    return;
  }
  char text[1024];
  std::snprintf(text, sizeof(text), AppMessageText(AppMessage::TargetNotFound, Japanese()),
                kModelName);
  ShowMessage(text);
}

void UpdateApp::RunUpdateRoads() {
  bool noResumeEntry = false;
  bool resumedRun = false;

  const TargetSearchResult search = SearchTarget(bus_, package_, searchBuffer_);
  if (!search.targetFound) {
    EndWithoutTarget(search);
    return;
  }
  RestartCycle cycle = Cycle();

  // The resume entry names this program's own file, wherever the user's
  // current directory happens to be.
  char resumePath[kPathBufferSize] = {};
  if (!BuildResumePath(resumePath, sizeof(resumePath))) {
    noResumeEntry = true;
  } else {
    // The entry written before the restart marks a resumed start;
    // it has done its work once the start got this far.
    switch (cycle.ClaimResumeEntry()) {
      case ResumeClaim::NoPlace:
        noResumeEntry = true;
        break;
      case ResumeClaim::Claimed:
        resumedRun = true;
        break;
      case ResumeClaim::Absent:
        break;
    }
  }

  // The agreement, unless the user gave it before the restart.
  if (!resumedRun && dialogs_.RunAgreement(kModelName) == kDialogDeclined) return;

  const bool keepParentKey = cycle.KeepParentKey();

  // Inspect only: no setting changes before the user agrees to the restart.
  SettingsJournal journal = cycle.Journal();
  if (journal.InspectSettings()) {
    // The settings road.
    const AppMessage rebootText =
        noResumeEntry ? AppMessage::RebootByHand : AppMessage::RebootResumes;
    if (dialogs_.ShowNotice(NoticeKind::Reboot, Japanese(),
                            AppMessageText(rebootText, Japanese())) == kDialogDeclined) {
      return;
    }
    cycle.Begin(journal, keepParentKey, noResumeEntry ? nullptr : resumePath, &changeCount_);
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

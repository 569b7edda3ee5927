// The second half of the start-up: the target search, the resume check, the
// agreement, and then either the settings road (change and journal the
// settings, register the resume entry, restart) or the update road (the main
// window, then restore the journalled settings and restart).
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/AppTexts.h"
#include "app/Profile.h"
#include "app/ProgramPath.h"
#include "app/RegistryKey.h"
#include "app/SettingsJournal.h"
#include "app/UpdateApp.h"

namespace fwu {

namespace {

// Whether a per-user key is there; one that does not open for another
// reason counts as there, so that nothing is removed on a guess.
bool KeyExists(RegistryApi& registry, const std::string& path) {
  RegistryKey key(registry);
  return key.Open(kHkeyCurrentUser, path.c_str(), reg::kKeyRead) != err::kFileNotFound;
}

// Removes the subkey name of the per-user key at parentPath when it opens
// and holds nothing at all.
void RemoveIfEmpty(RegistryApi& registry, const std::string& parentPath, const char* name) {
  RegistryKey parent(registry);
  if (parent.Open(kHkeyCurrentUser, parentPath.c_str()) != err::kSuccess) return;
  RegistryKey key(registry);
  std::uint32_t subKeys = 0;
  std::uint32_t values = 0;
  if (key.Open(parent.Handle(), name, reg::kKeyRead) != err::kSuccess ||
      key.QueryCounts(&subKeys, &values) != err::kSuccess || subKeys != 0 || values != 0) {
    return;
  }
  (void)key.Close();
  (void)parent.DeleteSubKey(name);  // a key that stays is only an empty key
}

}  // namespace

bool UpdateApp::BuildResumePath(char* out, std::uint32_t size) {
  char modulePath[kPathBufferSize] = {};
  const std::uint32_t length = system_.GetModuleFileName(modulePath, sizeof(modulePath));
  if (length == 0 || length >= sizeof(modulePath)) return false;
  return BuildResumeEntry(modulePath, out, size);
}

bool UpdateApp::DetermineKeepParentKey() {
  RegistryKey company(registry_);
  if (company.Open(kHkeyCurrentUser, Profile::CompanyPath().c_str()) != err::kSuccess) {
    return false;
  }
  RegistryKey profileKey(registry_);
  // The company key holds somebody else's key but not ours yet.
  if (profileKey.Open(kHkeyCurrentUser, profile_.Path().c_str()) != err::kSuccess) return true;
  std::uint32_t keep = 0;
  // An earlier settings road recorded the answer. Without it nobody can
  // tell who made the company key, so it is kept.
  if (profileKey.QueryDword(&keep, kKeepParentValue) != err::kSuccess) return true;
  return keep == 1;
}

bool UpdateApp::ProfileHoldsOnlyItsRecord() {
  RegistryKey profileKey(registry_);
  std::uint32_t subKeys = 0;
  std::uint32_t values = 0;
  if (profileKey.Open(kHkeyCurrentUser, profile_.Path().c_str(), reg::kKeyRead) !=
          err::kSuccess ||
      profileKey.QueryCounts(&subKeys, &values) != err::kSuccess || subKeys != 0) {
    return false;
  }
  std::uint32_t keep = 0;
  return values == 0 ||
         (values == 1 && profileKey.QueryDword(&keep, kKeepParentValue) == err::kSuccess);
}

bool UpdateApp::CycleUnfinished() {
  // Only the settings road writes "Changed" and the journal.
  RegistryKey profileKey(registry_);
  if (profileKey.Open(kHkeyCurrentUser, profile_.Path().c_str(), reg::kKeyRead) !=
      err::kSuccess) {
    return false;
  }
  std::uint32_t changed = 0;
  if (profileKey.QueryDword(&changed, kChangedValue) == err::kSuccess) return true;
  RegistryKey change(registry_);
  return change.Open(profileKey.Handle(), kJournalKey, reg::kKeyRead) == err::kSuccess;
}

std::uint32_t UpdateApp::JournalledCount() {
  std::uint32_t entries = 0;
  RegistryKey change(registry_);
  if (change.Open(kHkeyCurrentUser, profile_.JournalPath().c_str(), reg::kKeyRead) ==
          err::kSuccess &&
      change.QueryCounts(&entries, nullptr) != err::kSuccess) {
    entries = 0;  // the count of "Changed" is all there is to go by
  }
  return std::max(profile_.ReadInt("", kChangedValue, 0), entries);
}

bool UpdateApp::JournalIsEmpty() {
  RegistryKey change(registry_);
  const long opened = change.Open(kHkeyCurrentUser, profile_.JournalPath().c_str(),
                                  reg::kKeyRead);
  if (opened == err::kFileNotFound) return true;
  // Any other failure: the entries may be there, so they are not thrown away.
  if (opened != err::kSuccess) return false;
  std::uint32_t entries = 0;
  return change.QueryCounts(&entries, nullptr) == err::kSuccess && entries == 0;
}

void UpdateApp::RemoveUserKeys(bool keepParentKey) {
  RegistryKey company(registry_);
  if (company.Open(kHkeyCurrentUser, Profile::CompanyPath().c_str()) != err::kSuccess) return;
  // The company key is this program's to remove only when it made it, and
  // even then another program may have put its own key or value there since:
  // it goes only when it holds nothing but the profile. Removing it as one
  // tree leaves no empty company key behind when the removal is cut short.
  std::uint32_t subKeys = 0;
  std::uint32_t values = 0;
  RegistryKey profileKey(registry_);
  const bool onlyTheProfile =
      !keepParentKey && company.QueryCounts(&subKeys, &values) == err::kSuccess &&
      subKeys == 1 && values == 0 &&
      profileKey.Open(company.Handle(), appName_.c_str(), reg::kKeyRead) == err::kSuccess;
  (void)profileKey.Close();  // only asked whether it is there
  if (!onlyTheProfile) {
    // What a failure leaves, the next start finds as an unfinished cycle.
    (void)company.DeleteTree(appName_.c_str(), isNt);
    return;
  }
  (void)company.Close();
  RegistryKey software(registry_);
  if (software.Open(kHkeyCurrentUser, kSoftwareKey) != err::kSuccess) return;
  // What a failure leaves, the next start finds as an unfinished cycle.
  (void)software.DeleteTree(kCompanyKey, isNt);
}

void UpdateApp::FinishCycle(bool keepParentKey) {
  Journal().RestoreSettings(&changeCount);
  system_.Sleep(0);
  // Only the journal tells whether anything is left: "Changed" keeps the
  // count written before the restart (above 0 after a retry emptied the
  // journal), and a count of 0 proves nothing when "Changed" went missing
  // while entries stayed.
  // A restart marker without the profile would stop every later start with
  // the different-user message: the profile goes only once the marker has.
  if (JournalIsEmpty() && RemoveRestartMarker()) {
    RemoveUserKeys(keepParentKey);
    system_.Sleep(0);
  }
}

void UpdateApp::RemoveResumeEntry() {
  if (Resume().Remove()) system_.Sleep(0);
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
  const bool unfinished = CycleUnfinished();
  if (!search.modelDriveUnusable || !unfinished) RemoveResumeEntry();
  // A removal of the per-user keys cut short can leave the profile key with
  // nothing in it but the record of who made the company key; it goes once
  // the marker has, for the same reason as at the end of a cycle, and the
  // company key with it by the same rule.
  if (!unfinished && KeyExists(registry_, profile_.Path()) && RemoveRestartMarker() &&
      ProfileHoldsOnlyItsRecord()) {
    RemoveUserKeys(DetermineKeepParentKey());
  }
  if (!search.modelDriveUnusable && unfinished) {
    const bool keepParentKey = DetermineKeepParentKey();
    changeCount = JournalledCount();
    FinishCycle(keepParentKey);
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

void UpdateApp::RemoveKeysMadeByRead(bool companyExisted, bool profileExisted) {
  if (!profileExisted) RemoveIfEmpty(registry_, Profile::CompanyPath(), appName_.c_str());
  if (!companyExisted) RemoveIfEmpty(registry_, kSoftwareKey, kCompanyKey);
}

void UpdateApp::RunUpdateRoads() {
  bool noResumeEntry = false;
  bool resumedRun = false;

  const TargetSearchResult search = SearchTarget(bus_, package_, searchBuffer_);
  if (!search.targetFound) {
    EndWithoutTarget(search);
    return;
  }

  // The resume entry names this program's own file, wherever the user's
  // current directory happens to be.
  char resumePath[kPathBufferSize] = {};
  if (!BuildResumePath(resumePath, sizeof(resumePath))) {
    noResumeEntry = true;
  } else {
    // The entry written before the restart marks a resumed start;
    // it has done its work once the start got this far.
    switch (Resume().Claim()) {
      case ResumeClaim::NoPlace:
        noResumeEntry = true;
        break;
      case ResumeClaim::Claimed:
        resumedRun = true;
        system_.Sleep(0);
        break;
      case ResumeClaim::Absent:
        break;
    }
  }

  // The agreement, unless the user gave it before the restart.
  if (!resumedRun && dialogs_.RunAgreement(kModelName) == kDialogDeclined) return;

  const bool keepParentKey = DetermineKeepParentKey();

  // Inspect only: no setting changes before the user agrees to the restart.
  SettingsJournal journal = Journal();
  if (journal.InspectSettings()) {
    // The settings road.
    const AppMessage rebootText =
        noResumeEntry ? AppMessage::RebootByHand : AppMessage::RebootResumes;
    if (dialogs_.ShowNotice(NoticeKind::Reboot, Japanese(),
                            AppMessageText(rebootText, Japanese())) == kDialogDeclined) {
      return;
    }
    // Who made the company key is recorded first, by the access that makes
    // the profile (and the company key, when there is none): written later,
    // a cut before it would leave a profile that cannot tell, and the end of
    // the update would keep the company key for another program's. A record
    // that fails to be written has the same effect: the key is kept, never
    // removed on a guess.
    (void)profile_.WriteInt("", kKeepParentValue, keepParentKey ? 1 : 0);
    system_.Sleep(0);
    // Entries left from an unfinished earlier cycle are counted, so the new
    // ones are numbered after them.
    changeCount = profile_.ReadInt("", kChangedValue, 0);
    // Its answer is the inspection's, already acted on.
    (void)journal.ApplySettings(&changeCount);
    // Registry failures from here on skip only the action concerned; the
    // next start continues from whatever state they left.
    (void)profile_.WriteInt("", kChangedValue, changeCount);
    system_.Sleep(0);
    if (!noResumeEntry) {
      // A failure leaves no entry: the next start, by hand, finishes.
      (void)Resume().Write(resumePath);
      system_.Sleep(0);
    }
    // The marker sends every user without the profile away, so it may reach
    // the disk only after the profile that names its user: the system writes
    // each hive when it chooses, and a journal that failed to be written
    // flushed nothing. Without the marker the next start of this user simply
    // runs the road again.
    if (profile_.Flush("") == err::kSuccess) {
      RegistryKey marker(registry_);
      (void)marker.Create(kHkeyLocalMachine, kRestartMarkerPath);
    }
    RestoreScreenSaver();
    (void)RestartSystem();  // a refused restart leaves the state for the next start
    return;
  }

  // The update road. A change cut short before "Changed" was written left
  // entries that the count does not know of; they are restored all the same.
  const bool companyExisted = KeyExists(registry_, Profile::CompanyPath());
  const bool profileExisted = KeyExists(registry_, profile_.Path());
  changeCount = JournalledCount();
  (void)dialogs_.ShowNotice(NoticeKind::Warning, Japanese(), nullptr);
  if (dialogs_.RunUpdateWindow(bus_, static_cast<int>(changeCount)) == UpdateResult::Leave) {
    // Keys left empty would make a later settings road take the company key
    // for another program's and keep it for ever.
    RemoveKeysMadeByRead(companyExisted, profileExisted);
    return;
  }
  FinishCycle(keepParentKey);
  RestoreScreenSaver();
  (void)RestartSystem();
}

}  // namespace fwu

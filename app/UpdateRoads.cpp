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

constexpr std::uint32_t kEntryNameSize = 512;
// The updateResult of a window that leaves without restore and restart.
constexpr int kLeaveWithoutRestore = 2;

// The entries the journal at changePath holds; 0 when it does not open.
std::uint32_t CountJournalEntries(RegistryApi& registry, const std::string& changePath) {
  RegistryKey change(registry);
  if (change.Open(kHkeyCurrentUser, changePath.c_str(), reg::kKeyRead) != err::kSuccess) return 0;
  std::uint32_t count = 0;
  for (;;) {
    char name[kEntryNameSize];
    std::uint32_t nameSize = sizeof(name);
    if (registry.EnumKeyEx(change.Handle(), count, name, &nameSize) != err::kSuccess) break;
    ++count;
  }
  return count;
}

// Whether a per-user key is there; one that does not open for another
// reason counts as there, so that nothing is removed on a guess.
bool KeyExists(RegistryApi& registry, const char* path) {
  RegistryKey key(registry);
  return key.Open(kHkeyCurrentUser, path, reg::kKeyRead) != err::kFileNotFound;
}

// Whether a per-user key opens and has no subkey.
bool HasNoSubKey(RegistryApi& registry, const char* path) {
  RegistryKey key(registry);
  if (key.Open(kHkeyCurrentUser, path, reg::kKeyRead) != err::kSuccess) return false;
  char name[kEntryNameSize];
  std::uint32_t nameSize = sizeof(name);
  return registry.EnumKeyEx(key.Handle(), 0, name, &nameSize) == err::kNoMoreItems;
}

// Whether the profile shows a settings road whose cycle has not been
// finished: only the settings road writes "Changed" and the journal.
bool CycleUnfinished(RegistryApi& registry, const std::string& profilePath) {
  RegistryKey profile(registry);
  if (profile.Open(kHkeyCurrentUser, profilePath.c_str(), reg::kKeyRead) != err::kSuccess) {
    return false;
  }
  std::uint32_t changed = 0;
  if (profile.QueryDword(&changed, kChangedValue) == err::kSuccess) return true;
  RegistryKey change(registry);
  return change.Open(profile.Handle(), "Change", reg::kKeyRead) == err::kSuccess;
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
  if (company.Open(kHkeyCurrentUser, kCompanyKeyPath) != err::kSuccess) return false;
  RegistryKey profileKey(registry_);
  // The company key holds somebody else's key but not ours yet.
  if (profileKey.Open(kHkeyCurrentUser, ProfilePath().c_str()) != err::kSuccess) return true;
  std::uint32_t keep = 0;
  // An earlier settings road recorded the answer. Without it nobody can
  // tell who made the company key, so it is kept.
  if (profileKey.QueryDword(&keep, kKeepParentValue) != err::kSuccess) return true;
  return keep == 1;
}

bool UpdateApp::JournalIsEmpty() {
  RegistryKey change(registry_);
  const long opened = change.Open(kHkeyCurrentUser, (ProfilePath() + "\\Change").c_str(),
                                  reg::kKeyRead);
  if (opened == err::kFileNotFound) return true;
  // Any other failure: the entries may be there, so they are not thrown away.
  if (opened != err::kSuccess) return false;
  char name[kEntryNameSize];
  std::uint32_t nameSize = sizeof(name);
  return registry_.EnumKeyEx(change.Handle(), 0, name, &nameSize) == err::kNoMoreItems;
}

void UpdateApp::RemoveUserKeys(bool keepParentKey) {
  RegistryKey parent(registry_);
  const char* parentPath = keepParentKey ? kCompanyKeyPath : kSoftwareKey;
  const char* child = keepParentKey ? appName_.c_str() : kCompanyKey;
  if (parent.Open(kHkeyCurrentUser, parentPath) != err::kSuccess) return;
  // The 9x registry removes a key with its subkeys; NT needs the walk.
  if (isNt) {
    (void)parent.RecurseDeleteKey(child);
  } else {
    (void)parent.DeleteSubKey(child);
  }
}

void UpdateApp::RemoveKeysMadeByRead(bool companyExisted, bool profileExisted) {
  if (!profileExisted && HasNoSubKey(registry_, ProfilePath().c_str())) {
    RegistryKey company(registry_);
    if (company.Open(kHkeyCurrentUser, kCompanyKeyPath) == err::kSuccess) {
      (void)company.DeleteSubKey(appName_.c_str());
    }
  }
  if (!companyExisted && HasNoSubKey(registry_, kCompanyKeyPath)) {
    RegistryKey software(registry_);
    if (software.Open(kHkeyCurrentUser, kSoftwareKey) == err::kSuccess) {
      (void)software.DeleteSubKey(kCompanyKey);
    }
  }
}

void UpdateApp::RunUpdateRoads() {
  bool noResumeEntry = false;
  bool resumedRun = false;

  // The target search.
  const TargetSearchResult search = SearchTarget(bus_, package_, searchBuffer_);
  if (!search.targetFound) {
    // A cycle cut short after the drive took the new firmware (or whose drive
    // has gone) leaves changed settings that no road would ever put back:
    // they are restored here, without a restart, as the end of the update
    // road would have done.
    if (CycleUnfinished(registry_, ProfilePath())) {
      const bool keepParentKey = DetermineKeepParentKey();
      Profile profile(registry_, appName_);
      SettingsJournal journal(registry_, profile, isNt);
      changeCount = std::max(profile.ReadInt("", kChangedValue, 0),
                             CountJournalEntries(registry_, ProfilePath() + "\\Change"));
      journal.RestoreSettings(&changeCount);
      system_.Sleep(0);
      if (changeCount == 0 || JournalIsEmpty()) {
        RemoveUserKeys(keepParentKey);
        system_.Sleep(0);
      }
    }
    if (search.currentDriveSeen) {
      ShowMessage(AppMessageText(AppMessage::FirmwareCurrent, Japanese()));
    } else {
      char text[1024];
      std::snprintf(text, sizeof(text), AppMessageText(AppMessage::TargetNotFound, Japanese()),
                    kModelName);
      ShowMessage(text);
    }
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
    RegistryKey run(registry_);
    if (run.Create(kHkeyCurrentUser, kRunKeyPath) != err::kSuccess) {
      noResumeEntry = true;
    } else {
      char entry[kPathBufferSize];
      std::uint32_t entrySize = sizeof(entry);
      if (run.QueryString(entry, ExeName().c_str(), &entrySize) == err::kSuccess) {
        resumedRun = true;
        // A value that stays starts the program once more at the next logon,
        // which then runs as an ordinary start: nothing to report.
        (void)run.DeleteValue(ExeName().c_str());
        system_.Sleep(0);
      }
      (void)run.Close();
    }
  }

  // The agreement, unless the user gave it before the restart.
  if (!resumedRun && dialogs_.RunAgreement(kModelName) == kDialogDeclined) return;

  const bool keepParentKey = DetermineKeepParentKey();

  // Inspect only: no setting changes before the user agrees to the restart.
  Profile profile(registry_, appName_);
  SettingsJournal journal(registry_, profile, isNt);
  const bool needsChange = journal.ChangeSettings(false, &changeCount);

  if (needsChange) {
    // The settings road.
    const AppMessage rebootText =
        noResumeEntry ? AppMessage::RebootByHand : AppMessage::RebootResumes;
    if (dialogs_.ShowNotice(NoticeKind::Reboot, Japanese(),
                            AppMessageText(rebootText, Japanese())) == kDialogDeclined) {
      return;
    }
    // Entries left from an unfinished earlier cycle are counted, so the new
    // ones are numbered after them.
    changeCount = profile.ReadInt("", kChangedValue, 0);
    // Its answer is the inspection's, already acted on.
    (void)journal.ChangeSettings(true, &changeCount);
    // Registry failures from here on skip only the action concerned; the
    // next start continues from whatever state they left.
    (void)profile.WriteInt("", kChangedValue, changeCount);
    system_.Sleep(0);
    if (!noResumeEntry) {
      RegistryKey run(registry_);
      if (run.Open(kHkeyCurrentUser, kRunKeyPath) == err::kSuccess) {
        (void)run.SetString(resumePath, ExeName().c_str());
      }
      system_.Sleep(0);
    }
    {
      RegistryKey marker(registry_);
      (void)marker.Create(kHkeyLocalMachine, kRestartMarkerPath);
    }
    {
      RegistryKey profileKey(registry_);
      if (profileKey.Open(kHkeyCurrentUser, ProfilePath().c_str()) == err::kSuccess) {
        (void)profileKey.SetDword(keepParentKey ? 1 : 0, kKeepParentValue);
      }
      system_.Sleep(0);
    }
    RestoreScreenSaver();
    (void)RestartSystem();  // a refused restart leaves the state for the next start
    return;
  }

  // The update road. A change cut short before "Changed" was written left
  // entries that the count does not know of; they are restored all the same.
  const bool companyExisted = KeyExists(registry_, kCompanyKeyPath);
  const bool profileExisted = KeyExists(registry_, ProfilePath().c_str());
  changeCount = std::max(profile.ReadInt("", kChangedValue, 0),
                         CountJournalEntries(registry_, ProfilePath() + "\\Change"));
  (void)dialogs_.ShowNotice(NoticeKind::Warning, Japanese(), nullptr);
  const int updateResult = dialogs_.RunUpdateWindow(bus_, static_cast<int>(changeCount));
  if (updateResult == kLeaveWithoutRestore) {
    // Keys left empty would make a later settings road take the company key
    // for another program's and keep it for ever.
    RemoveKeysMadeByRead(companyExisted, profileExisted);
    return;
  }

  journal.RestoreSettings(&changeCount);
  system_.Sleep(0);
  // "Changed" keeps the count written before the restart, so after a
  // partial restore the count can stay above 0 although the retry emptied
  // the journal; the journal itself tells whether anything is left.
  if (changeCount == 0 || JournalIsEmpty()) {
    RemoveUserKeys(keepParentKey);
    system_.Sleep(0);
  }
  RestoreScreenSaver();
  (void)RestartSystem();
}

}  // namespace fwu

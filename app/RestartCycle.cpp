// The actions of the restart cycle on the registry.
#include "app/RestartCycle.h"

#include <string>

#include "app/RegistryKey.h"

namespace fwu {

void YieldAfterRegistryAction(SystemApi& system) { system.Sleep(0); }

bool RestartCycle::RemoveMarker() {
  RegistryKey software(registry_);
  if (software.Open(kHkeyLocalMachine, kSoftwareKey) != err::kSuccess) return false;
  RegistryKey marker(registry_);
  const long opened = marker.Open(software.Handle(), kRestartMarkerName, reg::kKeyRead);
  (void)marker.Close();  // only asked whether it is there
  if (opened == err::kSuccess) {
    if (software.DeleteTree(kRestartMarkerName, isNt_) != err::kSuccess) return false;
  } else if (opened != err::kFileNotFound) {
    return false;
  }
  // The system writes each hive when it chooses: a deletion that is not on
  // disk could come back after a power cut, when the profile is gone.
  return software.Flush() == err::kSuccess;
}

bool RestartCycle::JournalIsEmpty() {
  RegistryKey change(registry_);
  const long opened = change.Open(kHkeyCurrentUser, profile_.JournalPath().c_str(),
                                  reg::kKeyRead);
  if (opened == err::kFileNotFound) return true;
  // Any other failure: the entries may be there, so they are not thrown away.
  if (opened != err::kSuccess) return false;
  std::uint32_t entries = 0;
  return change.QueryCounts(&entries, nullptr) == err::kSuccess && entries == 0;
}

ResumeClaim RestartCycle::ClaimResumeEntry() {
  const ResumeClaim claim = Resume().Claim();
  if (claim == ResumeClaim::Claimed) YieldAfterRegistryAction(system_);
  return claim;
}

void RestartCycle::RemoveResumeEntry() {
  if (Resume().Remove()) YieldAfterRegistryAction(system_);
}

void RestartCycle::Begin(SettingsJournal& journal, bool keepParentKey, const char* resumePath,
                         std::uint32_t* changeCount) {
  // Who made the company key is recorded first, by the access that makes
  // the profile (and the company key, when there is none): written later,
  // a cut before it would leave a profile that cannot tell, and the end of
  // the update would keep the company key for another program's. A record
  // that fails to be written has the same effect: the key is kept, never
  // removed on a guess.
  (void)profile_.WriteInt("", kKeepParentValue, keepParentKey ? 1 : 0);
  YieldAfterRegistryAction(system_);
  // Entries left from an unfinished earlier cycle are counted, so the new
  // ones are numbered after them.
  *changeCount = profile_.ReadInt("", kChangedValue, 0);
  // Its answer is the inspection's, already acted on.
  (void)journal.ApplySettings(changeCount);
  // Registry failures from here on skip only the action concerned; the
  // next start continues from whatever state they left.
  (void)profile_.WriteInt("", kChangedValue, *changeCount);
  YieldAfterRegistryAction(system_);
  if (resumePath != nullptr) {
    // A failure leaves no entry: the next start, by hand, finishes.
    (void)Resume().Write(resumePath);
    YieldAfterRegistryAction(system_);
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
}

void RestartCycle::Finish(bool keepParentKey, std::uint32_t* changeCount) {
  Journal().RestoreSettings(changeCount);
  YieldAfterRegistryAction(system_);
  // Only the journal tells whether anything is left: "Changed" keeps the
  // count written before the restart (above 0 after a retry emptied the
  // journal), and a count of 0 proves nothing when "Changed" went missing
  // while entries stayed.
  // A restart marker without the profile would stop every later start with
  // the different-user message: the profile goes only once the marker has.
  if (JournalIsEmpty() && RemoveMarker()) {
    RemoveUserKeys(keepParentKey);
    YieldAfterRegistryAction(system_);
  }
}

void RestartCycle::RemoveUserKeys(bool keepParentKey) {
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
      profileKey.Open(company.Handle(), profile_.AppName().c_str(), reg::kKeyRead) ==
          err::kSuccess;
  (void)profileKey.Close();  // only asked whether it is there
  if (!onlyTheProfile) {
    // What a failure leaves, the next start finds as an unfinished cycle.
    (void)company.DeleteTree(profile_.AppName().c_str(), isNt_);
    return;
  }
  (void)company.Close();
  RegistryKey software(registry_);
  if (software.Open(kHkeyCurrentUser, kSoftwareKey) != err::kSuccess) return;
  // What a failure leaves, the next start finds as an unfinished cycle.
  (void)software.DeleteTree(kCompanyKey, isNt_);
}

}  // namespace fwu

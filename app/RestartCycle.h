// RestartCycle: the registry items that carry an update across the restart
// (the restart marker, the per-user profile with its journal and the record
// of who made the company key, the resume entry) and every action on them:
// the questions a start asks of them, the beginning of a cycle by the
// settings road and its end by the update road or by a start that finds no
// drive to update. It holds no state of its own; the registry is the state.
#pragma once

#include <cstdint>

#include "app/Profile.h"
#include "app/ResumeEntry.h"
#include "app/SettingsJournal.h"
#include "platform/RegistryApi.h"
#include "platform/SystemApi.h"

namespace fwu {

inline constexpr char kRestartMarkerName[] = "VANTRIX_ODD_VOVARE";
inline constexpr char kRestartMarkerPath[] = "Software\\VANTRIX_ODD_VOVARE";
inline constexpr char kChangedValue[] = "Changed";
inline constexpr char kKeepParentValue[] = "Vantrix_ODD_Add";

// The thread gives up the rest of its time slice once after each registry
// action that moves the cycle on (the resume entry claimed or removed, the
// record of the company key, "Changed" and the resume entry written, the
// settings restored, the per-user keys removed), so that the other threads of
// the session run between one action and the next and not only after the
// whole burst. A yield changes no state, but it is part of the order of
// system calls the program makes, which the host tests and the Wine
// scenarios' call logs pin and in which the crash sweep counts its steps:
// each stays right after its action, one per action.
void YieldAfterRegistryAction(SystemApi& system);

class RestartCycle {
 public:
  // isNt and place are what the start-up found of the platform.
  RestartCycle(SystemApi& system, RegistryApi& registry, Profile& profile, bool isNt,
               ResumePlace place)
      : system_(system), registry_(registry), profile_(profile), isNt_(isNt), place_(place) {}

  // --- what a start asks --------------------------------------------------
  bool MarkerPresent();
  // Whether the profile key opens for writing: the user who ran the
  // settings road is the one logged on.
  bool ProfileOpens();
  // Whether a per-user key is there; one that does not open for another
  // reason counts as there, so that nothing is removed on a guess.
  bool CompanyKeyExists();
  bool ProfileKeyExists();
  // Whether the profile key holds no key and no value but the record of who
  // made the company key: what a removal of the per-user keys cut short
  // leaves, or a settings road cut right after its first write.
  bool ProfileHoldsOnlyItsRecord();
  // Whether the profile shows a settings road whose cycle has not ended.
  bool Unfinished();
  // Whether the company key is somebody else's to keep: the record of an
  // earlier settings road, or kept when nobody can tell.
  bool KeepParentKey();
  // The entries to restore: "Changed", or the journal's own count when that
  // is larger (a cut between journalling and writing "Changed" left it low).
  std::uint32_t JournalledCount();

  // --- the actions --------------------------------------------------------
  // Deletes the restart marker when it is there and puts the deletion on
  // disk; true when it is gone for good.
  bool RemoveMarker();
  // The resume entry of a resumed start is claimed (and its removal asked
  // for) once the start got past the drive search.
  ResumeClaim ClaimResumeEntry();
  // Removes this program's resume entry when it is there.
  void RemoveResumeEntry();
  // The settings road's registry part: the record, the journalled change of
  // the settings, "Changed", the resume entry (resumePath null: none), and
  // the marker once the profile is on disk. changeCount: the entries.
  void Begin(SettingsJournal& journal, bool keepParentKey, const char* resumePath,
             std::uint32_t* changeCount);
  // The end of a cycle: the journalled settings are put back and, once no
  // entry is left and the restart marker is gone, the per-user keys go.
  void Finish(bool keepParentKey, std::uint32_t* changeCount);
  void RemoveUserKeys(bool keepParentKey);
  // Removes the keys that the update road's read of "Changed" made when
  // nothing was changed: the profile key unless it existed before, then the
  // company key unless it existed before; each only while it holds nothing.
  void RemoveKeysMadeByRead(bool companyExisted, bool profileExisted);

  SettingsJournal Journal() { return SettingsJournal(registry_, profile_, isNt_); }

 private:
  // True when the profile's "Change" key holds no entry.
  bool JournalIsEmpty();
  ResumeEntry Resume() { return ResumeEntry(registry_, place_); }

  SystemApi& system_;
  RegistryApi& registry_;
  Profile& profile_;
  bool isNt_;
  ResumePlace place_;
};

}  // namespace fwu

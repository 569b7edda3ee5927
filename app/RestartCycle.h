// RestartCycle: the registry items that carry an update across the restart
// (the restart marker, the per-user profile with its journal and the record
// of who made the company key, the resume entry) and every action on them:
// the beginning of a cycle by the settings road and its end by the update
// road or by a start that finds no drive to update. What a start finds of
// them, CycleStore reads (app/CycleStore.h); it holds no state of its own.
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

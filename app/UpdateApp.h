// UpdateApp: the application object. RunStartup is the whole life of the
// program: the system checks, the single-instance mutex, the restart marker,
// the screen saver, then the target search and one of the two roads (change
// the settings and restart, or run the update window and restore). OnExit
// gives the mutex back; RestartSystem asks the system to restart.
//
// Everything it touches is handed in: the system, the registry, the dialogs,
// the drive bus and the firmware package. The settings journal is built on
// the registry and the profile once the platform is known.
#pragma once

#include <cstdint>
#include <string>

#include "app/Dialogs.h"
#include "app/Profile.h"
#include "app/ResumeEntry.h"
#include "app/SettingsJournal.h"
#include "update/TargetSearch.h"
#include "drive/DriveBus.h"
#include "platform/Handles.h"
#include "platform/RegistryApi.h"
#include "platform/SystemApi.h"
#include "update/FirmwarePackage.h"

namespace fwu {

// Registry items that carry the state of an update across a restart (the
// profile and its journal: app/Profile.h; the resume entry: app/ResumeEntry.h).
inline constexpr char kRestartMarkerName[] = "VANTRIX_ODD_VOVARE";
inline constexpr char kRestartMarkerPath[] = "Software\\VANTRIX_ODD_VOVARE";
inline constexpr char kChangedValue[] = "Changed";
inline constexpr char kKeepParentValue[] = "Vantrix_ODD_Add";

// The single-instance mutex: the global name space of NT 5 and later lets a
// copy started by another logged-on user see the first one.
inline constexpr char kMutexNameGlobal[] = "Global\\VOVARE";
inline constexpr char kMutexNameLocal[] = "VOVARE";

inline constexpr char kShutdownPrivilege[] = "SeShutdownPrivilege";

class UpdateApp {
 public:
  // Reads the module's file name for AppName.
  UpdateApp(SystemApi& system, RegistryApi& registry, Dialogs& dialogs, DriveBus& bus,
            const FirmwarePackage& package);
  UpdateApp(const UpdateApp&) = delete;
  UpdateApp& operator=(const UpdateApp&) = delete;

  // The start-up and everything after it. Always false: no message loop of
  // the application's own follows.
  bool RunStartup();
  // Gives the single-instance mutex back when one is held; the exit code.
  int OnExit();
  // NT: the shutdown privilege first. The result of the last system call.
  int RestartSystem();

  // The program's name in the registry paths, and the name its resume entry
  // is given (app/ResumeEntry.h).
  const std::string& AppName() const { return appName_; }
  // The per-user profile "Software\Vantrix_ODD\" + AppName.
  const Profile& UserProfile() const { return profile_; }

  // State of the run, all zero at construction.
  int codePage = 0;
  bool isNt = false;
  MutexHandle instanceMutex = MutexHandle::Null;
  std::int32_t screenSaverWasActive = 0;  // only its low byte is compared with 1
  std::uint32_t changeCount = 0;          // journal entries; mirrors "Changed"

 private:
  bool Japanese() const;
  void ShowMessage(const char* text);
  // The restart marker and the user check: false when the run must end
  // (another user than the one who ran the settings road is logged on).
  bool HandleRestartMarker();
  // Deletes the restart marker when it is there and puts the deletion on
  // disk; true when it is gone for good.
  bool RemoveRestartMarker();
  void SwitchScreenSaverOff();
  // Switches the screen saver back on when it was on at start.
  void RestoreScreenSaver();

  // The target search and the roads after it.
  void RunUpdateRoads();
  // The Run-key text naming this program's own file; false when the module
  // path cannot be read or does not fit.
  bool BuildResumePath(char* out, std::uint32_t size);
  bool DetermineKeepParentKey();
  // Whether the profile key holds no key and no value but the record of who
  // made the company key: what a removal of the per-user keys cut short
  // leaves, or a settings road cut right after its first write.
  bool ProfileHoldsOnlyItsRecord();
  // Whether the profile shows a settings road whose cycle has not ended.
  bool CycleUnfinished();
  // The entries to restore: "Changed", or the journal's own count when that
  // is larger (a cut between journalling and writing "Changed" left it low).
  std::uint32_t JournalledCount();
  // True when the profile's "Change" key holds no entry.
  bool JournalIsEmpty();
  // The end of a cycle: the journalled settings are put back and, once no
  // entry is left and the restart marker is gone, the per-user keys go.
  void FinishCycle(bool keepParentKey);
  void RemoveUserKeys(bool keepParentKey);
  // Removes the keys that the update road's read of "Changed" made when
  // nothing was changed: the profile key unless it existed before, then the
  // company key unless it existed before; each only while it holds nothing.
  void RemoveKeysMadeByRead(bool companyExisted, bool profileExisted);
  // The search found no drive to update: an unfinished cycle is ended here
  // unless a drive of the model may still answer, then the message.
  void EndWithoutTarget(const TargetSearchResult& search);
  // Removes this program's resume entry when it is there.
  void RemoveResumeEntry();
  SettingsJournal Journal() { return SettingsJournal(registry_, profile_, isNt); }
  ResumeEntry Resume() { return ResumeEntry(registry_, resumePlace_); }

  SystemApi& system_;
  RegistryApi& registry_;
  Dialogs& dialogs_;
  DriveBus& bus_;
  const FirmwarePackage& package_;
  std::string appName_;
  Profile profile_;
  // Where the resume entry lives on the Windows the start-up found.
  ResumePlace resumePlace_;
  // Serves every command of the target search.
  std::uint8_t searchBuffer_[kSearchBufferSize] = {};
};

}  // namespace fwu

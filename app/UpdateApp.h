// UpdateApp: the application object. RunStartup is the whole life of the
// program: the system checks, the single-instance mutex, the restart marker,
// the screen saver, then the target search and one of the two roads (change
// the settings and restart, or run the update window and restore). OnExit
// gives the mutex back; RestartSystem asks the system to restart.
//
// Everything it touches is handed in: the system, the registry, the dialogs,
// the drive bus and the firmware package. Past the start-up checks it reads
// the restart cycle's state once (app/CycleStore.h), asks app/CycleRules.h
// for the plan of the start, at the marker and again after the target
// search, and carries it out through RestartCycle, which is built on the
// registry and the profile once the platform is known.
#pragma once

#include <cstdint>
#include <string>

#include "app/CycleRules.h"
#include "app/CycleState.h"
#include "app/Dialogs.h"
#include "app/Profile.h"
#include "app/RestartCycle.h"
#include "app/ResumeEntry.h"
#include "update/TargetSearch.h"
#include "drive/DriveBus.h"
#include "platform/Handles.h"
#include "platform/RegistryApi.h"
#include "platform/SystemApi.h"
#include "update/FirmwarePackage.h"

namespace fwu {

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

  // What the start-up found: the ANSI code page, and whether it holds the
  // single-instance mutex (a second copy holds none).
  int CodePage() const { return codePage_; }
  bool HoldsInstanceMutex() const { return instanceMutex_ != MutexHandle::Null; }

 private:
  bool Japanese() const;
  void ShowMessage(const char* text);
  // The restart marker and the user check: false when the run must end
  // (another user than the one who ran the settings road is logged on).
  bool HandleRestartMarker(const StartPlan& plan);
  void SwitchScreenSaverOff();
  // Switches the screen saver back on when it was on at start.
  void RestoreScreenSaver();

  // The target search and the roads after it.
  void RunUpdateRoads(const CycleState& state);
  // The Run-key text naming this program's own file; false when the module
  // path cannot be read or does not fit.
  bool BuildResumePath(char* out, std::uint32_t size);
  // The search found no drive to update: an unfinished cycle is ended here
  // unless a drive of the model may still answer, then the message.
  void EndWithoutTarget(const StartPlan& plan);
  RestartCycle Cycle() { return RestartCycle(system_, registry_, profile_, isNt_, resumePlace_); }

  SystemApi& system_;
  RegistryApi& registry_;
  Dialogs& dialogs_;
  DriveBus& bus_;
  const FirmwarePackage& package_;
  std::string appName_;
  Profile profile_;
  // Where the resume entry lives on the Windows the start-up found.
  ResumePlace resumePlace_;
  // State of the run, all zero at construction.
  int codePage_ = 0;
  bool isNt_ = false;
  MutexHandle instanceMutex_ = MutexHandle::Null;
  std::int32_t screenSaverWasActive_ = 0;  // only its low byte is compared with 1
  std::uint32_t changeCount_ = 0;          // journal entries; mirrors "Changed"
  // Serves every command of the target search.
  std::uint8_t searchBuffer_[kSearchBufferSize] = {};
};

}  // namespace fwu

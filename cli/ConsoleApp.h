// ConsoleApp: the whole life of qk4410upd. It reads the command line, checks
// the carried package, and runs one of the actions: the drive list, the
// check of one drive, or the update after its refusal rules
// (cli/rules/UpdateRules.h), with sleep inhibited and media polling and
// signals held off while the drive is written. What it tells of a drive is
// cli/DriveReport's. Every outcome ends in one exit code of
// cli/ExitCodes.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandTrace.h"
#include "cli/ConsoleOutput.h"
#include "cli/ConsoleTexts.h"
#include "cli/DriveLocks.h"
#include "cli/DriveReport.h"
#include "cli/Options.h"
#include "drive/DriveBus.h"
#include "drive/linux/LinuxDriveAccess.h"
#include "platform/ConsoleSystemApi.h"
#include "platform/DriveQuietApi.h"
#include "platform/FileTreeApi.h"
#include "update/DriveCheck.h"
#include "update/FirmwarePackage.h"
#include "update/TargetSearch.h"

namespace fwu::cli {

struct ConsolePaths {
  NodeRoots nodes;
};

class ConsoleApp {
 public:
  // transport and drives: the one drive transport, seen through the common
  // contract and through its Linux-only side.
  ConsoleApp(ConsoleSystemApi& system, FileTreeApi& files, DriveQuietApi& quiet,
             Transport& transport, LinuxDriveAccess& drives, const FirmwarePackage& package,
             ConsolePaths paths = ConsolePaths());
  ~ConsoleApp();
  ConsoleApp(const ConsoleApp&) = delete;
  ConsoleApp& operator=(const ConsoleApp&) = delete;

  // arguments[0] is the program name.
  int Run(const std::vector<std::string>& arguments);

 private:
  int RunList(const Options& options);
  int RunCheck(const Options& options);
  int RunUpdate(const Options& options);

  bool PackageIsSound(std::string* why);
  // The drive an action works on: the one named, or the one the finder takes
  // under the console's policy (update/TargetSearch.h). -1 with *examined
  // filled, or an exit code after a message.
  int PickDrive(const Options& options, Examined* examined);
  // Whether the scan could ask inventory entry index (its node opened and
  // its INQUIRY answered).
  bool Asked(std::size_t index) const;
  Examined Examine(std::size_t index);
  int Decline(const Options& options, const char* verdict, const Text& text,
              std::initializer_list<std::string> arguments, int code);

  ConsoleSystemApi& system_;
  FileTreeApi& files_;
  DriveQuietApi& quiet_;
  LinuxDriveAccess& drives_;
  const FirmwarePackage& package_;
  ConsolePaths paths_;
  CommandTrace trace_;
  DriveBus bus_;
  ConsoleOutput output_;
  DriveReport report_;
  std::uint8_t buffer_[kSearchBufferSize] = {};
};

}  // namespace fwu::cli

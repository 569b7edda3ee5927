// ConsoleApp: the whole life of qk4410upd. It reads the command line, checks
// the carried package, and runs one of the actions: the drive list, the
// check of one drive, or the update with its safety rules (mains power, one
// copy at a time, the drive held exclusively, empty and by nobody else, the
// terms accepted, sleep inhibited, media polling and signals held off while
// the drive is written). Every
// outcome ends in one exit code of cli/ExitCodes.h.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/CommandTrace.h"
#include "cli/ConsoleTexts.h"
#include "cli/Options.h"
#include "drive/DriveBus.h"
#include "drive/DriveModel.h"
#include "drive/linux/SgIoTransport.h"
#include "platform/ConsoleSystemApi.h"
#include "platform/DriveQuietApi.h"
#include "platform/FileTreeApi.h"
#include "update/DriveCheck.h"
#include "update/FirmwarePackage.h"

namespace fwu::cli {

struct ConsolePaths {
  NodeRoots nodes;
  std::string lockFolder = "/run/lock";
};

inline constexpr char kLockName[] = "qk4410upd.lock";

class ConsoleApp {
 public:
  ConsoleApp(ConsoleSystemApi& system, FileTreeApi& files, DriveQuietApi& quiet,
             SgIoTransport& transport, const FirmwarePackage& package,
             ConsolePaths paths = ConsolePaths());
  ~ConsoleApp();
  ConsoleApp(const ConsoleApp&) = delete;
  ConsoleApp& operator=(const ConsoleApp&) = delete;

  // arguments[0] is the program name.
  int Run(const std::vector<std::string>& arguments);

 private:
  enum class Finding { Checked, OpenFailed, NoAnswer, OtherModel, CommandRefused, CommandFailed };
  struct Examined {
    std::size_t index = 0;
    Finding finding = Finding::NoAnswer;
    DriveVerdict verdict = DriveVerdict::NotSupported;
    int entry = kNoPackage;
    int error = 0;
    std::string errorText;
  };

  int RunList(const Options& options);
  int RunCheck(const Options& options);
  int RunUpdate(const Options& options);

  bool PackageIsSound(std::string* why);
  // The lock of one copy at a time, taken without waiting. -1 with *lock
  // set, or an exit code after a message. A query (--list, --check) is
  // refused only while the lock is held: where it cannot be taken at all, no
  // update can hold it and the query goes on without it.
  int TakeLock(const Options& options, LockHandle* lock);
  // The drive an action works on: the one named, or the best of the machine.
  // -1 with *examined filled, or an exit code after a message.
  int FindTarget(const Options& options, Examined* examined);
  Examined Examine(std::size_t index);
  // The message and exit code of a drive that is not to be updated; for
  // UpdateNeeded the check line and kExitDone.
  int Report(const Examined& examined, bool json);
  void ReportAccess(const SgIoDevice& device, int error);
  int Refuse(const Text& text, std::initializer_list<std::string> arguments, int code);
  // Refuse, with the JSON report of --json first: for --check an object
  // with the verdict (not-found, not-optical, refused...), the device named
  // and the English message; for --list no drives and the message.
  int Decline(const Options& options, const char* verdict, const Text& text,
              std::initializer_list<std::string> arguments, int code);
  int StoppedBySignal(int signal);

  std::string Identification(const SgIoDevice& device) const;
  std::string Revision(const SgIoDevice& device) const;
  // A drive's verdict as --json names it and as the drive list says it.
  struct Shown {
    const char* key;
    std::string text;
  };
  Shown Show(const Examined& examined) const;
  std::string JsonEntry(const Examined& examined) const;

  void Tell(ConsoleStream stream, const std::string& text);
  void Say(const Text& text, std::initializer_list<std::string> arguments);
  void Complain(const Text& text, std::initializer_list<std::string> arguments);

  ConsoleSystemApi& system_;
  FileTreeApi& files_;
  DriveQuietApi& quiet_;
  SgIoTransport& transport_;
  const FirmwarePackage& package_;
  ConsolePaths paths_;
  CommandTrace trace_;
  DriveBus bus_;
  bool japanese_ = false;
  bool logOpen_ = false;
  std::uint8_t buffer_[256] = {};
};

}  // namespace fwu::cli

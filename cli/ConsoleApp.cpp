// The actions of the console program in the order they run: every refusal
// comes before the first command that changes the drive, and --check asks
// the update's own refusal rules.
#include "cli/ConsoleApp.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "cli/DriveLocks.h"
#include "cli/DriveQuiet.h"
#include "cli/ExitCodes.h"
#include "cli/LocaleCharset.h"
#include "cli/Progress.h"
#include "cli/SignalHold.h"
#include "cli/rules/UpdateRules.h"
#include "drive/CommandStatus.h"
#include "drive/DriveModel.h"
#include "drive/Inquiry.h"
#include "drive/PrintableText.h"
#include "product/Product.h"
#include "update/DownloadWorker.h"
#include "update/PackageCheck.h"
#include "update/TargetSearch.h"

namespace fwu::cli {
namespace {

// Cuts blanks and zero bytes at the end only; leading blanks stay.
std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

std::string LogOpenReason(int error) {
  switch (error) {
    case ELOOP:
      return "it is a symbolic link";
    case ENXIO:
    case EINVAL:
      return "it is not a regular file";
    default:
      return std::strerror(error);
  }
}

// Every finding of the finder, by the drive's position in its list.
class FindingList : public FindingObserver {
 public:
  void DriveExamined(std::size_t position, const DriveFinding& finding) override {
    findings.resize(position + 1);
    findings[position] = finding;
  }
  std::vector<DriveFinding> findings;
};

// Keeps the drive claimed until the update returns, whichever way.
class HeldDrive {
 public:
  explicit HeldDrive(LinuxDriveAccess& drives) : drives_(drives) {}
  ~HeldDrive() { drives_.Release(); }
  HeldDrive(const HeldDrive&) = delete;
  HeldDrive& operator=(const HeldDrive&) = delete;

 private:
  LinuxDriveAccess& drives_;
};

}  // namespace

ConsoleApp::ConsoleApp(ConsoleSystemApi& system, FileTreeApi& files, DriveQuietApi& quiet,
                       Transport& transport, LinuxDriveAccess& drives,
                       const FirmwarePackage& package, ConsolePaths paths)
    : system_(system),
      files_(files),
      quiet_(quiet),
      drives_(drives),
      package_(package),
      paths_(std::move(paths)),
      trace_(system),
      bus_(transport),
      output_(system),
      report_(output_, files, package) {
  drives_.SetObserver(&trace_);
}

ConsoleApp::~ConsoleApp() { drives_.SetObserver(nullptr); }

int ConsoleApp::Decline(const Options& options, const char* verdict, const Text& text,
                        std::initializer_list<std::string> arguments, int code) {
  return report_.Decline(options, verdict, Refuse(code, text, arguments));
}

int ConsoleApp::Run(const std::vector<std::string>& arguments) {
  Options options;
  std::string error;
  const bool parsed = ParseOptions(arguments, &options, &error);
  bool japanese =
      options.language == Language::Japanese ||
      (options.language == Language::FromLocale &&
       LocaleIsJapanese(system_.Environment("LC_ALL"), system_.Environment("LC_MESSAGES"),
                        system_.Environment("LANG")));
  // Japanese is written in UTF-8 only: a locale of another character set
  // gets the English texts, whatever the language asked for.
  if (CharsetOfLocale(system_.Environment("LC_ALL"), system_.Environment("LC_CTYPE"),
                      system_.Environment("LANG")) == LocaleCharset::Other) {
    japanese = false;
  }
  output_.SetJapanese(japanese);
  if (!parsed) return Tell(output_, Refuse(kExitUsage, kUsageError, {error}));
  if (options.mode == Mode::Help) {
    output_.Say(kUsage, {});
    return kExitDone;
  }
  if (options.mode == Mode::Version) {
    std::string versions;
    for (int entry = 0; entry < package_.EntryCount(); ++entry) {
      versions += (entry == 0 ? "" : ", ") + std::string(package_.Version(entry));
    }
    output_.Say(kVersionLine, {kProductVersion, versions});
    return kExitDone;
  }
  if (!options.logFile.empty()) {
    int openError = 0;
    if (!system_.OpenLog(options.logFile, &openError)) {
      return Decline(options, "log-failed", kLogFailed, {options.logFile, LogOpenReason(openError)},
                     kExitFailed);
    }
    output_.SetLogOpen(true);
  }
  trace_.SetOutputs(options.verbose, !options.logFile.empty());
  if (!PackageIsSound(&error)) {
    return Decline(options, "package-damaged", kPackageDamaged, {error}, kExitFailed);
  }
  switch (options.mode) {
    case Mode::List:
      return RunList(options);
    case Mode::Check:
      return RunCheck(options);
    case Mode::Update:
    case Mode::Help:
    case Mode::Version:
      break;
  }
  return RunUpdate(options);
}

bool ConsoleApp::PackageIsSound(std::string* why) {
  const std::unique_ptr<std::uint8_t[]> send(new std::uint8_t[kSendImageSize]());
  const PackageFault found = FirstFaultyEntry(package_, send.get());
  const std::string name = "entry " + std::to_string(found.entry);
  switch (found.fault) {
    case EntryFault::None:
      return true;
    case EntryFault::NoSuchEntry:  // only a package without an entry
      *why = "no entry";
      break;
    case EntryFault::MalformedIdentity:
      *why = name + ": tag or version malformed";
      break;
    case EntryFault::BlockCount:
      *why = name + ": block count";
      break;
    case EntryFault::Checksums:
      *why = name + ": checksums";
      break;
  }
  return false;
}

bool ConsoleApp::Asked(std::size_t index) const {
  const SgIoDevice& device = drives_.Inventory()[index];
  return device.openError == 0 && device.inquired;
}

Examined ConsoleApp::Examine(std::size_t index) {
  return ExaminedFrom(index, drives_.Inventory()[index],
                      ExamineDrive(bus_, package_, buffer_, drives_.Describe(index), Asked(index),
                                   kConsolePolicy));
}

int ConsoleApp::PickDrive(const Options& options, Examined* examined) {
  // The inventory says more than the count of supported drives.
  (void)bus_.ScanDevices();
  const std::vector<SgIoDevice>& inventory = drives_.Inventory();
  if (!options.device.empty()) {
    std::string wanted = options.device;
    if (wanted.find('/') == std::string::npos) wanted = paths_.nodes.dev + "/" + wanted;
    const std::string resolved = files_.Resolve(wanted);
    for (std::size_t i = 0; i < inventory.size(); ++i) {
      const OpticalNode& node = inventory[i].node;
      if (node.blockPath == wanted || node.genericPath == wanted ||
          files_.Resolve(node.blockPath) == resolved ||
          (!node.genericPath.empty() && files_.Resolve(node.genericPath) == resolved)) {
        *examined = Examine(i);
        return -1;
      }
    }
    if (!files_.Exists(wanted)) {
      return Decline(options, "not-found", kNoSuchDevice, {options.device}, kExitNotFound);
    }
    return Decline(options, "not-optical", kNotOpticalDrive, {options.device}, kExitNotSupported);
  }
  if (inventory.empty()) return Decline(options, "not-found", kNoOpticalDrive, {}, kExitNotFound);
  DriveList candidates;
  std::vector<bool> unasked;
  std::vector<std::size_t> where;  // the inventory entry of each candidate
  for (std::size_t i = 0; i < inventory.size(); ++i) {
    // A drive that cannot be opened counts only when sysfs names the vendor
    // and the model.
    if (inventory[i].openError != 0 &&
        (inventory[i].node.model.find(kModelName) == std::string::npos ||
         inventory[i].node.vendor != Trim(kVendorName))) {
      continue;
    }
    candidates.push_back(drives_.Describe(i));
    unasked.push_back(!Asked(i));
    where.push_back(i);
  }
  FindingList found;
  const int taken =
      FindTarget(bus_, package_, buffer_, candidates, unasked, kConsolePolicy, found);
  if (taken < 0) return Decline(options, "not-found", kNoDriveOfModel, {kModelName}, kExitNotFound);
  const std::size_t position = static_cast<std::size_t>(taken);
  *examined = ExaminedFrom(where[position], inventory[where[position]], found.findings[position]);
  return -1;
}

int ConsoleApp::RunList(const Options& options) {
  DriveLocks locks(system_);
  if (const Refusal refused = TakeLock(files_, paths_.nodes, &locks); refused.Refused()) {
    return report_.Decline(options, "refused", refused);
  }
  // Every optical drive is listed, not only the count of supported ones.
  (void)bus_.ScanDevices();
  const std::vector<SgIoDevice>& inventory = drives_.Inventory();
  std::vector<Examined> found;
  for (std::size_t i = 0; i < inventory.size(); ++i) found.push_back(Examine(i));
  // A signal cuts a command short (EINTR): what was found then is not told.
  if (const int signal = system_.TakeSignal()) {
    return report_.Decline(options, "stopped", StoppedBySignal(signal));
  }
  report_.List(found, inventory, options.json);
  if (found.empty()) return Tell(output_, Refuse(kExitNotFound, kNoOpticalDrive, {}));
  return kExitDone;
}

int ConsoleApp::RunCheck(const Options& options) {
  // The update's own rules, in its order, so that the check answers with
  // the code the update would give; only the terms are left to the update.
  if (const Refusal refused = RefuseOnBattery(files_, paths_.nodes.sys, options.verbose, output_);
      refused.Refused()) {
    return report_.Decline(options, "refused", refused);
  }
  DriveLocks locks(system_);
  if (const Refusal refused = TakeLock(files_, paths_.nodes, &locks); refused.Refused()) {
    return report_.Decline(options, "refused", refused);
  }
  Examined examined;
  const int code = PickDrive(options, &examined);
  if (const int signal = system_.TakeSignal()) {
    return report_.Decline(options, "stopped", StoppedBySignal(signal));
  }
  if (code >= 0) return code;
  Refusal refused;
  if (examined.finding == Finding::Checked && examined.verdict == DriveVerdict::UpdateNeeded) {
    const OpticalNode& node = drives_.Inventory()[examined.index].node;
    // The drive's lock is given back only to claim it exclusively.
    locks.Release(node.genericPath);
    const HeldDrive heldDrive(drives_);
    DriveQuiet quiet(quiet_, paths_.nodes.sys, node);
    refused =
        AskDriveRules(drives_, files_, bus_, examined.index, quiet, options.verbose, output_);
  }
  if (const int signal = system_.TakeSignal()) {
    return report_.Decline(options, "stopped", StoppedBySignal(signal));
  }
  return report_.Check(examined, drives_.Inventory()[examined.index], options.json, refused);
}

int ConsoleApp::RunUpdate(const Options& options) {
  if (const Refusal refused = RefuseOnBattery(files_, paths_.nodes.sys, options.verbose, output_);
      refused.Refused()) {
    return Tell(output_, refused);
  }
  DriveLocks locks(system_);
  if (const Refusal refused = TakeLock(files_, paths_.nodes, &locks); refused.Refused()) {
    return Tell(output_, refused);
  }
  if (const int signal = system_.TakeSignal()) return Tell(output_, StoppedBySignal(signal));

  Examined examined;
  int code = PickDrive(options, &examined);
  if (const int signal = system_.TakeSignal()) return Tell(output_, StoppedBySignal(signal));
  if (code >= 0) return code;
  const SgIoDevice& device = drives_.Inventory()[examined.index];
  if (examined.finding != Finding::Checked || examined.verdict != DriveVerdict::UpdateNeeded) {
    return report_.Check(examined, device, false, Refusal());
  }
  const std::string& path = device.node.blockPath;
  // The drive's lock is given back only to claim it exclusively: the
  // exclusive open keeps every other copy out from then on.
  locks.Release(device.node.genericPath);
  const HeldDrive heldDrive(drives_);
  // Puts the drive's media polling back on every way out once it is off.
  DriveQuiet quiet(quiet_, paths_.nodes.sys, device.node);
  if (const Refusal refused =
          AskDriveRules(drives_, files_, bus_, examined.index, quiet, options.verbose, output_);
      refused.Refused()) {
    return Tell(output_, refused);
  }
  if (const Refusal refused = AskTerms(system_, output_, options.yes); refused.Refused()) {
    return Tell(output_, refused);
  }
  // From here every signal is held: one that came before the first write
  // ends the run at the look below, any later one is told to wait.
  SignalHold hold(system_);
  if (const int signal = system_.TakeSignal()) return Tell(output_, StoppedBySignal(signal));

  // The claimed node must still be the drive checked before the identity
  // query, the first vendor page, goes to it.
  int entry = kNoPackage;
  const DriveDescription checked = drives_.Describe(examined.index);
  std::string failureText;
  switch (SelectPackage(bus_, package_, buffer_, &entry, &failureText, &checked)) {
    case SelectOutcome::Selected:
      break;
    case SelectOutcome::OtherDrive: {
      const DriveDescription now = DescribeDrive(checked.address, buffer_);
      const std::string answer = PrintableField(now.vendor.data(), now.vendor.size()) + " " +
                                 PrintableField(now.product.data(), now.product.size()) + " " +
                                 PrintableField(now.revision.data(), now.revision.size());
      return Tell(output_, Refuse(kExitRefused, kDriveChanged, {path, answer}));
    }
    case SelectOutcome::CommandFailed:
    case SelectOutcome::NoEntry:
      output_.Complain(kUpdateFailed, {failureText});
      return kExitFailed;
  }
  if (const Message failed = quiet.SwitchOffPolling(); failed.text != nullptr) {
    output_.Complain(failed);
    return kExitRefused;
  }

  std::string noLogind;
  const InhibitorHandle inhibitor =
      system_.Inhibit(kInhibitWhat, kProgramName, kInhibitorWhy, &noLogind);
  if (inhibitor == InhibitorHandle::None) output_.Complain(kNoInhibitor, {noLogind});
  if (const int signal = system_.TakeSignal()) {
    system_.ReleaseInhibitor(inhibitor);
    if (const Message failed = quiet.RestorePolling(); failed.text != nullptr) {
      output_.Complain(failed);
    }
    return Tell(output_, StoppedBySignal(signal));
  }
  output_.Say(
      kUpdating,
      {path, InquiryField(device.inquiry + inquiry::kRevisionOffset, inquiry::kRevisionLength),
       package_.Version(entry)});
  ProgressSleeper progress(system_, output_, system_.OutputIsTerminal());
  WorkerParameter parameter;
  parameter.drive = drives_.Describe(examined.index);
  parameter.bus = &bus_;
  parameter.package = &package_;
  parameter.sleeper = &progress;
  parameter.failureText = &failureText;
  const std::uint32_t result = RunDownload(parameter, entry);
  progress.Finish();
  if (const Message failed = quiet.RestorePolling(); failed.text != nullptr) {
    output_.Complain(failed);
  }
  system_.ReleaseInhibitor(inhibitor);
  // A signal that came after the last wait finds the update over: the run
  // ends now anyway.
  (void)system_.TakeSignal();
  hold.Release();
  if (result != kWorkerSucceeded) {
    output_.Complain(kUpdateFailed, {failureText});
    return kExitFailed;
  }
  drives_.Release();
  std::memset(buffer_, 0, sizeof buffer_);
  const bool inquired = bus_.Inquiry(buffer_, inquiry::kLength).Succeeded();
  output_.Say(kUpdateComplete, {path, inquired ? InquiryField(buffer_ + inquiry::kRevisionOffset,
                                                              inquiry::kRevisionLength)
                                               : std::string("?")});
  return kExitDone;
}

}  // namespace fwu::cli

// The actions of the console program and their safety rules, in the order
// they run: every refusal comes before the first command that changes the
// drive.
#include "cli/ConsoleApp.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "cli/ExitCodes.h"
#include "cli/Json.h"
#include "cli/PowerRule.h"
#include "cli/Progress.h"
#include "drive/CommandStatus.h"
#include "product/Product.h"
#include "update/DownloadWorker.h"
#include "update/PackageCheck.h"
#include "update/TargetSearch.h"

namespace fwu::cli {
namespace {

constexpr std::uint8_t kAscNoMedium = 0x3A;

std::string Trim(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

std::string Field(const std::uint8_t* bytes, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length && bytes[i] != 0; ++i) text += static_cast<char>(bytes[i]);
  return Trim(text);
}

// The fields of an INQUIRY reply as the console program shows them.
std::string VendorField(const std::uint8_t* reply) {
  return Field(reply + inquiry::kVendorOffset, inquiry::kVendorLength);
}
std::string ProductField(const std::uint8_t* reply) {
  return Field(reply + inquiry::kProductOffset, inquiry::kProductLength);
}
std::string RevisionField(const std::uint8_t* reply) {
  return Field(reply + inquiry::kRevisionOffset, inquiry::kRevisionLength);
}

bool IsAccessError(int error) { return error == EACCES || error == EPERM; }

// Records what the version check learned on its way.
class CheckRecord : public CheckObserver {
 public:
  void PackageMatched(int entry) override { this->entry = entry; }
  int entry = kNoPackage;
};

// Holds the lock file for the length of an update.
class HeldLock {
 public:
  HeldLock(ConsoleSystemApi& system, LockHandle lock) : system_(system), lock_(lock) {}
  ~HeldLock() { system_.Unlock(lock_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  ConsoleSystemApi& system_;
  LockHandle lock_;
};

// Keeps the drive claimed until the update returns, whichever way.
class HeldDrive {
 public:
  explicit HeldDrive(SgIoTransport& transport) : transport_(transport) {}
  ~HeldDrive() { transport_.Release(); }
  HeldDrive(const HeldDrive&) = delete;
  HeldDrive& operator=(const HeldDrive&) = delete;

 private:
  SgIoTransport& transport_;
};

}  // namespace

ConsoleApp::ConsoleApp(ConsoleSystemApi& system, FileTreeApi& files, SgIoTransport& transport,
                       const FirmwarePackage& package, ConsolePaths paths)
    : system_(system),
      files_(files),
      transport_(transport),
      package_(package),
      paths_(std::move(paths)),
      trace_(system),
      bus_(transport) {
  transport_.SetObserver(&trace_);
}

ConsoleApp::~ConsoleApp() { transport_.SetObserver(nullptr); }

void ConsoleApp::Tell(ConsoleStream stream, const std::string& text) {
  system_.Write(stream, text);
  if (logOpen_) system_.Write(ConsoleStream::Log, text);
}

void ConsoleApp::Say(const Text& text, std::initializer_list<std::string> arguments) {
  Tell(ConsoleStream::Out, Fill(text.In(japanese_), arguments));
}

void ConsoleApp::Complain(const Text& text, std::initializer_list<std::string> arguments) {
  Tell(ConsoleStream::Err, Fill(text.In(japanese_), arguments));
}

int ConsoleApp::Refuse(const Text& text, std::initializer_list<std::string> arguments, int code) {
  Complain(text, arguments);
  return code;
}

int ConsoleApp::Decline(const Options& options, const char* verdict, const Text& text,
                        std::initializer_list<std::string> arguments, int code) {
  if (options.json && (options.mode == Mode::List || options.mode == Mode::Check)) {
    // Scripts read one language: the message without the program's prefix.
    std::string message = Fill(text.english, arguments);
    const std::string prefix = std::string(kProgramName) + ": ";
    if (message.compare(0, prefix.size(), prefix) == 0) message.erase(0, prefix.size());
    while (!message.empty() && message.back() == '\n') message.pop_back();
    if (options.mode == Mode::List) {
      Tell(ConsoleStream::Out, "{\"drives\": [], \"error\": " + JsonString(message) + "}\n");
    } else {
      Tell(ConsoleStream::Out,
           "{\"device\": " + (options.device.empty() ? "null" : JsonString(options.device)) +
               ", \"verdict\": \"" + verdict + "\", \"error\": " + JsonString(message) + "}\n");
    }
  }
  return Refuse(text, arguments, code);
}

int ConsoleApp::StoppedBySignal(int signal) {
  return Refuse(kStoppedBySignal, {std::to_string(signal)}, kExitSignalBase + signal);
}

int ConsoleApp::Run(const std::vector<std::string>& arguments) {
  Options options;
  std::string error;
  const bool parsed = ParseOptions(arguments, &options, &error);
  japanese_ = options.language == Language::Japanese ||
              (options.language == Language::FromLocale &&
               LocaleIsJapanese(system_.Environment("LC_ALL"), system_.Environment("LC_MESSAGES"),
                                system_.Environment("LANG")));
  if (!parsed) return Refuse(kUsageError, {error}, kExitUsage);
  if (options.mode == Mode::Help) {
    Say(kUsage, {});
    return kExitDone;
  }
  if (options.mode == Mode::Version) {
    std::string versions;
    for (int entry = 0; entry < package_.EntryCount(); ++entry) {
      versions += (entry == 0 ? "" : ", ") + std::string(package_.Version(entry));
    }
    Say(kVersionLine, {kProductVersion, versions});
    return kExitDone;
  }
  if (!options.logFile.empty()) {
    int openError = 0;
    if (!system_.OpenLog(options.logFile, &openError)) {
      return Refuse(kLogFailed, {options.logFile, std::strerror(openError)}, kExitFailed);
    }
    logOpen_ = true;
  }
  trace_.SetOutputs(options.verbose, logOpen_);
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
  if (package_.EntryCount() <= 0) {
    *why = "no entry";
    return false;
  }
  const std::unique_ptr<std::uint8_t[]> send(new std::uint8_t[kSendImageSize]());
  for (int entry = 0; entry < package_.EntryCount(); ++entry) {
    const std::string name = "entry " + std::to_string(entry);
    switch (CheckEntry(package_, entry, send.get())) {
      case EntryFault::None:
        continue;
      case EntryFault::NoSuchEntry:  // the loop stays within the entries
      case EntryFault::MalformedIdentity:
        *why = name + ": tag or version malformed";
        return false;
      case EntryFault::BlockCount:
        *why = name + ": block count";
        return false;
      case EntryFault::Checksums:
        *why = name + ": checksums";
        return false;
    }
  }
  return true;
}

std::string ConsoleApp::Identification(const SgIoDevice& device) const {
  if (!device.inquired) return Trim(device.node.vendor + " " + device.node.model);
  return VendorField(device.inquiry) + " " + ProductField(device.inquiry);
}

std::string ConsoleApp::Revision(const SgIoDevice& device) const {
  return device.inquired ? RevisionField(device.inquiry) : device.node.revision;
}

ConsoleApp::Examined ConsoleApp::Examine(std::size_t index) {
  Examined examined;
  examined.index = index;
  const SgIoDevice& device = transport_.Inventory()[index];
  if (device.openError != 0) {
    examined.finding = Finding::OpenFailed;
    examined.error = device.openError;
    return examined;
  }
  if (!device.inquired) return examined;
  // Only what the Windows program would take: the vendor too, not the
  // product field alone.
  if (!device.supported || !IsSupportedModel(transport_.Describe(index))) {
    examined.finding = Finding::OtherModel;
    return examined;
  }
  // The index comes from the inventory itself.
  (void)transport_.SelectInventory(index);
  CheckRecord record;
  examined.verdict = CheckDrive(bus_, package_, buffer_, &record);
  examined.entry = record.entry;
  examined.finding = Finding::Checked;
  if (examined.verdict == DriveVerdict::NotSupported && !bus_.LastErrorText().empty()) {
    examined.error = transport_.LastErrno();
    examined.errorText = bus_.LastErrorText();
    examined.finding =
        IsAccessError(examined.error) ? Finding::CommandRefused : Finding::CommandFailed;
  }
  return examined;
}

int ConsoleApp::FindTarget(const Options& options, Examined* examined) {
  // The inventory says more than the count of supported drives.
  (void)bus_.ScanDevices();
  const std::vector<SgIoDevice>& inventory = transport_.Inventory();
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
  // The best drive of the machine: one to update, else one that is current,
  // else the reason why none of the model can be updated.
  auto rank = [](const Examined& e) {
    if (e.finding != Finding::Checked) return e.finding == Finding::OtherModel ? 0 : 1;
    switch (e.verdict) {
      case DriveVerdict::UpdateNeeded:
        return 5;
      case DriveVerdict::UpdateNotNeeded:
        return 4;
      case DriveVerdict::FirmwareNotSupported:
        return 3;
      case DriveVerdict::NotSupported:
        break;
    }
    return 2;
  };
  bool found = false;
  Examined best;
  for (std::size_t i = 0; i < inventory.size(); ++i) {
    // A drive that cannot be opened counts only when sysfs names the vendor
    // and the model.
    if (inventory[i].openError != 0 &&
        (inventory[i].node.model.find(kModelName) == std::string::npos ||
         inventory[i].node.vendor != Trim(kVendorName))) {
      continue;
    }
    const Examined candidate = Examine(i);
    if (candidate.finding == Finding::OtherModel) continue;
    if (!found || rank(candidate) > rank(best)) best = candidate;
    found = true;
    if (rank(best) == 5) break;
  }
  if (!found) return Decline(options, "not-found", kNoDriveOfModel, {kModelName}, kExitNotFound);
  *examined = best;
  return -1;
}

void ConsoleApp::ReportAccess(const SgIoDevice& device, int error) {
  if (device.node.genericPath.empty()) {
    Complain(kNoGenericNode, {device.node.blockPath});
  } else {
    Complain(kCannotOpen, {device.node.blockPath, device.node.genericPath, std::strerror(error)});
    // A node of group root gives no group to join: the root hint says it.
    const std::string group = files_.GroupOf(device.node.genericPath);
    if (IsAccessError(error) && !group.empty() && group != "root") {
      Complain(kGroupHint, {device.node.genericPath, group});
    }
  }
  Complain(kRootHint, {});
}

ConsoleApp::Shown ConsoleApp::Show(const Examined& examined) const {
  const bool ja = japanese_;
  switch (examined.finding) {
    case Finding::OpenFailed:
    case Finding::CommandRefused:
      return {"no-access", Fill(kVerdictNoAccess.In(ja), {std::strerror(examined.error)})};
    case Finding::NoAnswer:
    case Finding::CommandFailed:
      return {"no-answer", kVerdictNoAnswer.In(ja)};
    case Finding::OtherModel:
      return {"not-supported", kVerdictNotSupported.In(ja)};
    case Finding::Checked:
      break;
  }
  switch (examined.verdict) {
    case DriveVerdict::UpdateNeeded:
      return {"update-available", Fill(kVerdictUpdateAvailable.In(ja),
                                       {Revision(transport_.Inventory()[examined.index]),
                                        package_.Version(examined.entry)})};
    case DriveVerdict::UpdateNotNeeded:
      return {"current", kVerdictCurrent.In(ja)};
    case DriveVerdict::FirmwareNotSupported:
      return {"firmware-not-supported", kVerdictFirmwareNotSupported.In(ja)};
    case DriveVerdict::NotSupported:
      break;
  }
  return {"not-supported", kVerdictNotSupported.In(ja)};
}

std::string ConsoleApp::JsonEntry(const Examined& examined) const {
  const SgIoDevice& device = transport_.Inventory()[examined.index];
  const std::string product = device.inquired ? ProductField(device.inquiry) : device.node.model;
  const std::string vendor = device.inquired ? VendorField(device.inquiry) : device.node.vendor;
  std::string json =
      "{\"device\": " + JsonString(device.node.blockPath) +
      ", \"sg\": " + JsonString(device.node.genericPath) + ", \"vendor\": " + JsonString(vendor) +
      ", \"product\": " + JsonString(product) + ", \"revision\": " + JsonString(Revision(device)) +
      ", \"verdict\": \"" + Show(examined).key + "\"";
  if (examined.entry != kNoPackage) {
    json += ", \"carried\": " + JsonString(package_.Version(examined.entry));
  }
  json += ", \"transfer_limit\": " + std::to_string(device.node.transferLimit);
  if (examined.error != 0) json += ", \"error\": " + JsonString(std::strerror(examined.error));
  return json + "}";
}

int ConsoleApp::RunList(const Options& options) {
  LockHandle lock = LockHandle::None;
  if (const int code = TakeLock(options, &lock); code >= 0) return code;
  const HeldLock heldLock(system_, lock);
  // Every optical drive is listed, not only the count of supported ones.
  (void)bus_.ScanDevices();
  const std::vector<SgIoDevice>& inventory = transport_.Inventory();
  std::vector<Examined> found;
  for (std::size_t i = 0; i < inventory.size(); ++i) found.push_back(Examine(i));
  // A signal cuts a command short (EINTR): what was found then is not told.
  if (const int signal = system_.TakeSignal()) return StoppedBySignal(signal);
  if (options.json) {
    std::string json = "{\"drives\": [";
    for (std::size_t i = 0; i < found.size(); ++i) {
      json += (i == 0 ? "" : ", ") + JsonEntry(found[i]);
    }
    Tell(ConsoleStream::Out, json + "]}\n");
  } else if (!found.empty()) {
    Say(kListHeader, {});
    for (const Examined& e : found) {
      const SgIoDevice& device = inventory[e.index];
      const std::string vendor =
          device.inquired ? VendorField(device.inquiry) : device.node.vendor;
      const std::string product =
          device.inquired ? ProductField(device.inquiry) : device.node.model;
      char line[160];
      std::snprintf(line, sizeof line, "%-11s %-11s %-9s %-17s %-5s ",
                    device.node.blockPath.c_str(),
                    device.node.genericPath.empty() ? "-" : device.node.genericPath.c_str(),
                    vendor.c_str(), product.c_str(), Revision(device).c_str());
      Tell(ConsoleStream::Out, line + Show(e).text + "\n");
    }
  }
  if (found.empty()) return Refuse(kNoOpticalDrive, {}, kExitNotFound);
  return kExitDone;
}

int ConsoleApp::Report(const Examined& examined, bool json) {
  const SgIoDevice& device = transport_.Inventory()[examined.index];
  const std::string& path = device.node.blockPath;
  if (json) Tell(ConsoleStream::Out, JsonEntry(examined) + "\n");
  switch (examined.finding) {
    case Finding::OpenFailed:
      ReportAccess(device, examined.error);
      return kExitNoAccess;
    case Finding::CommandRefused:
      Complain(kCommandRefused, {path, device.node.genericPath, std::strerror(examined.error)});
      Complain(kRootHint, {});
      return kExitNoAccess;
    case Finding::NoAnswer:
      return Refuse(kDriveNoAnswer, {path, device.errorText}, kExitFailed);
    case Finding::CommandFailed:
      return Refuse(kDriveNoAnswer, {path, examined.errorText}, kExitFailed);
    case Finding::OtherModel:
      return Refuse(kOtherModel, {path, Identification(device), kModelName}, kExitNotSupported);
    case Finding::Checked:
      break;
  }
  const std::string identification = Identification(device);
  const std::string revision = Revision(device);
  const auto line = [&](const Text& text, std::initializer_list<std::string> more) {
    if (json) return;
    std::vector<std::string> all = {path, identification, revision};
    all.insert(all.end(), more.begin(), more.end());
    Tell(ConsoleStream::Out, all.size() == 4
                                 ? Fill(text.In(japanese_), {all[0], all[1], all[2], all[3]})
                                 : Fill(text.In(japanese_), {all[0], all[1], all[2]}));
  };
  switch (examined.verdict) {
    case DriveVerdict::UpdateNeeded:
      line(kCheckUpdate, {package_.Version(examined.entry)});
      return kExitDone;
    case DriveVerdict::UpdateNotNeeded:
      line(kCheckCurrent, {});
      return kExitCurrent;
    case DriveVerdict::FirmwareNotSupported:
      line(kCheckFirmwareNotSupported, {});
      return kExitNotSupported;
    case DriveVerdict::NotSupported:
      break;
  }
  line(kCheckNotSupported, {});
  return kExitNotSupported;
}

int ConsoleApp::RunCheck(const Options& options) {
  LockHandle lock = LockHandle::None;
  if (const int code = TakeLock(options, &lock); code >= 0) return code;
  const HeldLock heldLock(system_, lock);
  Examined examined;
  const int code = FindTarget(options, &examined);
  if (const int signal = system_.TakeSignal()) {
    return Decline(options, "stopped", kStoppedBySignal, {std::to_string(signal)},
                   kExitSignalBase + signal);
  }
  if (code >= 0) return code;
  return Report(examined, options.json);
}

int ConsoleApp::TakeLock(const Options& options, LockHandle* lock) {
  const std::string lockPath = paths_.lockFolder + "/" + kLockName;
  int lockError = 0;
  LockHandle taken = system_.TryLock(lockPath, &lockError);
  if (taken == LockHandle::None && lockError != EWOULDBLOCK) {
    // Without /run/lock the runtime folder of the user serves.
    const char* runtime = system_.Environment("XDG_RUNTIME_DIR");
    int runtimeError = 0;
    if (runtime != nullptr && runtime[0] != '\0') {
      taken = system_.TryLock(std::string(runtime) + "/" + kLockName, &runtimeError);
      if (taken == LockHandle::None && runtimeError == EWOULDBLOCK) lockError = runtimeError;
    }
  }
  *lock = taken;
  if (taken != LockHandle::None) return -1;
  if (lockError == EWOULDBLOCK) {
    return Decline(options, "refused", kLockHeld, {lockPath}, kExitRefused);
  }
  if (options.mode != Mode::Update) return -1;
  return Refuse(kLockFailed, {lockPath, std::strerror(lockError)}, kExitRefused);
}

int ConsoleApp::RunUpdate(const Options& options) {
  const PowerReading power = ReadPower(files_, paths_.nodes.sys);
  if (power.onBattery) return Refuse(kPowerBattery, {power.supply}, kExitRefused);
  if (options.verbose) Complain(*power.rule, {power.supply});

  LockHandle lock = LockHandle::None;
  if (const int code = TakeLock(options, &lock); code >= 0) return code;
  const HeldLock heldLock(system_, lock);
  if (const int signal = system_.TakeSignal()) return StoppedBySignal(signal);

  Examined examined;
  int code = FindTarget(options, &examined);
  if (const int signal = system_.TakeSignal()) return StoppedBySignal(signal);
  if (code >= 0) return code;
  if (examined.finding != Finding::Checked || examined.verdict != DriveVerdict::UpdateNeeded) {
    return Report(examined, false);
  }
  const SgIoDevice& device = transport_.Inventory()[examined.index];
  const std::string& path = device.node.blockPath;
  if (device.node.transferLimit < kDownloadPageBytes) {
    return Refuse(
        kTransferLimit,
        {path, std::to_string(device.node.transferLimit),
         device.node.limitFromSysfs ? "sysfs queue/max_hw_sectors_kb, max_segments" : "assumed",
         std::to_string(kDownloadPageBytes)},
        kExitFailed);
  }

  // The index comes from the inventory itself.
  (void)transport_.SelectInventory(examined.index);
  const HeldDrive heldDrive(transport_);
  switch (transport_.Claim()) {
    case ClaimOutcome::BlockNodeFailed:
      if (transport_.LastErrno() == EBUSY) {
        return Refuse(kBlockNodeBusy, {path, std::strerror(EBUSY)}, kExitRefused);
      }
      Complain(kCannotOpen, {path, path, std::strerror(transport_.LastErrno())});
      return kExitNoAccess;
    case ClaimOutcome::GenericNodeFailed:
      if (transport_.LastErrno() == EBUSY) {
        return Refuse(kGenericNodeBusy, {device.node.genericPath, std::strerror(EBUSY)},
                      kExitRefused);
      }
      ReportAccess(device, transport_.LastErrno());
      return kExitNoAccess;
    case ClaimOutcome::Claimed:
      break;
  }

  // A disc in the drive is refused: the instructions ask for an empty drive.
  if (bus_.TestUnitReady() == status::kComplete) {
    return Refuse(kDiscPresent, {path}, kExitRefused);
  }
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  bus_.LastSense(&asc, &ascq);
  if (asc != kAscNoMedium) {
    return Refuse(kDriveNoAnswer, {path, bus_.LastErrorText()}, kExitFailed);
  }

  if (options.yes) {
    Say(kTermsAccepted, {});
  } else {
    if (!system_.InputIsTerminal()) return Refuse(kNoTerminal, {}, kExitRefused);
    Say(kTerms, {kModelName, kModelName, kModelName});
  }
  Say(kWarning, {});
  if (!options.yes) {
    Say(kPrompt, {});
    std::string answer;
    const bool answered = system_.ReadLine(&answer);
    if (const int signal = system_.TakeSignal()) {
      Tell(ConsoleStream::Out, "\n");
      return StoppedBySignal(signal);
    }
    if (!answered || (answer != "y" && answer != "Y" && answer != "yes")) {
      Say(kDeclined, {});
      return kExitRefused;
    }
  }
  if (const int signal = system_.TakeSignal()) return StoppedBySignal(signal);

  // The claimed node must still be the drive checked before the identity
  // query, the first vendor page, goes to it.
  int entry = kNoPackage;
  const DriveDescription checked = transport_.Describe(examined.index);
  switch (SelectPackage(bus_, package_, buffer_, &entry, &checked)) {
    case SelectOutcome::Selected:
      break;
    case SelectOutcome::OtherDrive: {
      const DriveDescription now = DescribeDrive(checked.address, buffer_);
      return Refuse(kDriveChanged,
                    {path, Trim(now.vendor) + " " + Trim(now.product) + " " + Trim(now.revision)},
                    kExitRefused);
    }
    case SelectOutcome::CommandFailed:
    case SelectOutcome::NoEntry:
      Say(kUpdateFailed, {bus_.LastErrorText()});
      return kExitFailed;
  }

  std::string noLogind;
  const InhibitorHandle inhibitor = system_.Inhibit(kProgramName, kInhibitorWhy, &noLogind);
  if (inhibitor == InhibitorHandle::None) Complain(kNoInhibitor, {noLogind});
  Say(kUpdating, {path, Revision(device), package_.Version(entry)});
  ProgressSleeper progress(system_, japanese_, system_.OutputIsTerminal());
  WorkerParameter parameter;
  parameter.drive = transport_.Describe(examined.index);
  parameter.bus = &bus_;
  parameter.package = &package_;
  parameter.sleeper = &progress;
  system_.HoldSignals(true);
  const std::uint32_t result = RunDownload(parameter, entry);
  system_.HoldSignals(false);
  progress.Finish();
  system_.ReleaseInhibitor(inhibitor);
  // A signal that came after the last wait finds the update over: the run
  // ends now anyway.
  (void)system_.TakeSignal();
  if (result != kWorkerSucceeded) {
    Say(kUpdateFailed, {bus_.LastErrorText()});
    return kExitFailed;
  }
  transport_.Release();
  std::memset(buffer_, 0, sizeof buffer_);
  const bool inquired = bus_.Inquiry(buffer_, inquiry::kLength) == status::kComplete;
  Say(kUpdateComplete, {path, inquired ? RevisionField(buffer_) : std::string("?")});
  return kExitDone;
}

}  // namespace fwu::cli

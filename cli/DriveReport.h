// DriveReport: what the console program tells of the drives it examined.
// One result per drive (what the scan and the version check found) gives
// both the words a person reads (the list line, the check line, the
// message of a drive that is not to be updated) and the JSON a script
// reads, so that the two never disagree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/ConsoleOutput.h"
#include "cli/Options.h"
#include "cli/rules/Refusal.h"
#include "drive/linux/LinuxDriveAccess.h"
#include "platform/FileTreeApi.h"
#include "update/DriveCheck.h"
#include "update/FirmwarePackage.h"
#include "update/TargetSearch.h"

namespace fwu::cli {

enum class Finding { Checked, OpenFailed, NoAnswer, OtherModel, CommandRefused, CommandFailed };

// What examining one drive of the inventory found.
struct Examined {
  std::size_t index = 0;
  Finding finding = Finding::NoAnswer;
  DriveVerdict verdict = DriveVerdict::NotSupported;
  int entry = kNoPackage;
  int error = 0;
  std::string errorText;
};

// What the finder found of inventory entry index, in the words the report
// tells it by: a node that did not open, a drive that gave no INQUIRY
// answer, and a command of the check refused for want of permission or
// failed otherwise.
Examined ExaminedFrom(std::size_t index, const SgIoDevice& device, const DriveFinding& finding);

// The text of an INQUIRY field (drive/PrintableText.h).
std::string InquiryField(const std::uint8_t* bytes, std::size_t length);

class DriveReport {
 public:
  DriveReport(ConsoleOutput& output, FileTreeApi& files, const FirmwarePackage& package)
      : output_(output), files_(files), package_(package) {}

  // The drive list: a table, or with json one object with every drive.
  void List(const std::vector<Examined>& found, const std::vector<SgIoDevice>& inventory,
            bool json);
  // The check of one drive: its line (or with json its object), and for a
  // drive that is not to be updated the message. The exit code; kExitDone
  // for a drive that needs the update and that no rule refused. A drive
  // that needs it but was refused gets no check line: the refusal is told
  // (and with json named in the object) and its code given.
  int Check(const Examined& examined, const SgIoDevice& device, bool json, const Refusal& refused);
  // A run refused before any drive is reported: with json, for --list no
  // drives and the message, for --check an object with the verdict (not-found,
  // not-optical, refused...), the device named and the message. Then the
  // refusal itself.
  int Decline(const Options& options, const char* verdict, const Refusal& refusal);

 private:
  // A drive's verdict as --json names it and as the drive list says it.
  struct Shown {
    const char* key;
    std::string text;
  };
  Shown Show(const Examined& examined, const SgIoDevice& device) const;
  std::string Json(const Examined& examined, const SgIoDevice& device,
                   const Refusal& refused = Refusal()) const;

  ConsoleOutput& output_;
  FileTreeApi& files_;
  const FirmwarePackage& package_;
};

}  // namespace fwu::cli

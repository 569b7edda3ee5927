// Identification and version check of the selected drive: INQUIRY, the vendor
// identity query and the comparison with the carried package.
#pragma once

#include <cstdint>
#include <string>

#include "drive/DriveBus.h"
#include "drive/DriveModel.h"
#include "update/FirmwarePackage.h"

namespace fwu {

enum class DriveVerdict { NotSupported, FirmwareNotSupported, UpdateNotNeeded, UpdateNeeded };

// The status-line text of a verdict (code page 932 bytes when japanese).
const char* VerdictText(DriveVerdict verdict, bool japanese);

// What the main window learns while a check runs. Every hook is optional.
// InquiryFinished is called once per check, whether the INQUIRY succeeded or
// not; PackageMatched only when the tag matched.
class CheckObserver {
 public:
  virtual ~CheckObserver() = default;
  // The INQUIRY ended; revision is the "%.4s" revision text when it succeeded.
  virtual void InquiryFinished(bool succeeded, const char* revision) {
    (void)succeeded;
    (void)revision;
  }
  // The drive's tag matched this package entry.
  virtual void PackageMatched(int entry) { (void)entry; }
  // A command of the check failed; the check ends with it.
  virtual void CommandFailed(const CommandOutcome& outcome) { (void)outcome; }
};

// buffer: at least 256 bytes, used for every read of the check. An INQUIRY
// reply that ends before the revision, or an identity reply that ends before
// the level, is not judged: the verdict is NotSupported. A revision or
// package version whose characters 2 and 3 do not start with a digit gives no
// number to compare: the verdict is then FirmwareNotSupported.
DriveVerdict CheckDrive(DriveBus& bus, const FirmwarePackage& package, std::uint8_t* buffer,
                        CheckObserver* observer);

enum class SelectOutcome { Selected, CommandFailed, NoEntry, OtherDrive };

// Repeats the identity reads and sets *index to the entry the tag selects
// (EntryCount() when none matches, or when the identity reply came cut short
// before its level). A failed command leaves its error text in *failureText,
// when one is given.
// With checked, the drive must still be the one checked: when its INQUIRY
// names another vendor, product, revision or device type, OtherDrive is
// returned before the identity query (the first vendor page) is sent.
SelectOutcome SelectPackage(DriveBus& bus, const FirmwarePackage& package, std::uint8_t* buffer,
                            int* index, std::string* failureText,
                            const DriveDescription* checked = nullptr);

}  // namespace fwu

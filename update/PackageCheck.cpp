// The package entry check shared by the download worker and the console
// program, and its loop over a whole package.
#include "update/PackageCheck.h"

#include <cstring>

namespace fwu {

EntryFault CheckEntry(const FirmwarePackage& package, int entry, std::uint8_t* send) {
  if (!package.HasEntry(entry)) return EntryFault::NoSuchEntry;
  if (std::strlen(package.Tag(entry)) != 2 || std::strlen(package.Version(entry)) != 4) {
    return EntryFault::MalformedIdentity;
  }
  // More blocks than a send image holds would make the worker read past its
  // buffer; no block at all would flash the drive with nothing.
  if (package.BlockCount(entry) < 1 || package.BlockCount(entry) > kMaxBlockCount) {
    return EntryFault::BlockCount;
  }
  package.BuildSendImage(entry, send);
  return package.VerifySendImage(entry, send) ? EntryFault::None : EntryFault::Checksums;
}

PackageFault FirstFaultyEntry(const FirmwarePackage& package, std::uint8_t* send) {
  PackageFault found;
  if (package.EntryCount() <= 0) found.fault = EntryFault::NoSuchEntry;
  for (int entry = 0; entry < package.EntryCount() && found.fault == EntryFault::None; ++entry) {
    found.fault = CheckEntry(package, entry, send);
    if (found.fault != EntryFault::None) found.entry = entry;
  }
  return found;
}

}  // namespace fwu

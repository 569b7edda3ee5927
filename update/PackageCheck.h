// The one check of a package entry before its firmware goes anywhere: the
// entry exists, its tag and version have their lengths, it announces at
// least one block and no more than a send image holds, and the send image
// built from it passes its checksums. The download worker runs it on the
// entry it is to send; the console program runs it on every entry at start
// (FirstFaultyEntry).
#pragma once

#include <cstdint>

#include "update/FirmwarePackage.h"

namespace fwu {

enum class EntryFault { None, NoSuchEntry, MalformedIdentity, BlockCount, Checksums };

// send: kSendImageSize bytes; it holds the entry's send image afterwards
// when the fault is None or Checksums.
EntryFault CheckEntry(const FirmwarePackage& package, int entry, std::uint8_t* send);

struct PackageFault {
  int entry = kNoPackage;  // the first faulty entry; kNoPackage when none is
  EntryFault fault = EntryFault::None;
};

// The first entry whose check fails, in entry order. A package without an
// entry is faulty: NoSuchEntry, of no entry. send: kSendImageSize bytes.
PackageFault FirstFaultyEntry(const FirmwarePackage& package, std::uint8_t* send);

}  // namespace fwu

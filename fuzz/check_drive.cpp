// Fuzz target: the INQUIRY and identity-reply parsing. A drive answers every
// command of the drive check, the package selection and the start-up's target
// search with arbitrary statuses, sense bytes and (possibly short) replies.
// A check in which any command failed must never give UpdateNeeded.
// fuzz-short runs: 50000
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "update/TargetSearch.h"
#include "drive/DriveBus.h"
#include "fuzz/FuzzTransport.h"
#include "update/DriveCheck.h"
#include "update/FirmwarePackage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fwu;
  fuzz::FuzzInput input(data, size);
  fuzz::FuzzTransport transport(input);
  DriveBus bus(transport);
  const FirmwarePackage& package = CarriedPackage();

  // Exactly the size the check asks for, so an overrun shows.
  auto buffer = std::make_unique<std::uint8_t[]>(256);
  const DriveVerdict verdict = CheckDrive(bus, package, buffer.get(), nullptr);
  if (verdict == DriveVerdict::UpdateNeeded && transport.anyFailed) std::abort();

  transport.anyFailed = false;
  int index = -1;
  const SelectOutcome selected = SelectPackage(bus, package, buffer.get(), &index, nullptr);
  if (selected == SelectOutcome::Selected && (transport.anyFailed || !package.HasEntry(index))) {
    std::abort();
  }

  auto work = std::make_unique<std::uint8_t[]>(kSearchBufferSize);
  const TargetSearchResult search = SearchTarget(bus, package, work.get());
  const bool listed = search.targetIndex >= 0 &&
                      static_cast<std::size_t>(search.targetIndex) < transport.listed;
  if (search.targetFound && !listed) {
    std::abort();
  }
  return 0;
}

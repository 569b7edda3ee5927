// The one package the program carries: a view over the generated data.
#include "update/CarriedPackageData.h"
#include "update/FirmwarePackage.h"

namespace fwu {

namespace {

// Set up before main, from data that is in place at load time. Nothing asks
// for the package before main, so it needs no initialisation guard (which in
// the shipped program would bring in the C++ run-time's exception machinery).
const FirmwarePackage carriedPackage(carried::kStored, carried::kEntryCount, carried::kTags,
                                     carried::kVersions);

}  // namespace

const FirmwarePackage& CarriedPackage() { return carriedPackage; }

}  // namespace fwu

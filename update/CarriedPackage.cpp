// The one package the program carries: a view over the generated data.
#include "update/CarriedPackageData.h"
#include "update/FirmwarePackage.h"

namespace fwu {

namespace {

// Set up before main from data that is itself set up at load time, so no
// call can see it half made and no initialisation guard is needed.
const FirmwarePackage carriedPackage(carried::kStored, carried::kEntryCount, carried::kTags,
                                     carried::kVersions);

}  // namespace

const FirmwarePackage& CarriedPackage() { return carriedPackage; }

}  // namespace fwu

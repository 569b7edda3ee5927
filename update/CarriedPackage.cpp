// The one package the program carries: a view over the generated data.
#include "update/CarriedPackageData.h"
#include "update/FirmwarePackage.h"

namespace fwu {

const FirmwarePackage& CarriedPackage() {
  static const FirmwarePackage package(carried::kStored, carried::kEntryCount, carried::kTags,
                                       carried::kVersions);
  return package;
}

}  // namespace fwu

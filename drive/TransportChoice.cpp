// The transport of this system, picked from the platform the version names.
#include "drive/TransportChoice.h"

namespace fwu {

Transport& ChooseTransport(SystemApi& system, Transport& aspi, Transport& passThrough) {
  OsVersion version;
  if (system.GetVersion(&version) && version.platformId == kPlatformNt) return passThrough;
  return aspi;
}

}  // namespace fwu

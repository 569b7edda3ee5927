// Registry contents of two machines with the supported drive, for tests and
// the Wine scenarios: a Windows 98 SE system (configuration manager devices,
// SCSI enumeration keys, hdc and SCSIAdapter classes with their one-byte
// flags) and a Windows XP system (atapi parameter subkeys, the hdc device
// class with channel timing values, other classes, CD-ROM autorun). Each
// exists as it is found before the update and as it looks with every setting
// already safe. The texts use the form of sim/RegText.h.
#pragma once

#include <string_view>

#include "platform/RegistryApi.h"

namespace fwu {

enum class SystemFixture {
  Win9x,      // several settings need the change
  Win9xSafe,  // the same machine with every setting already safe
  Nt,
  NtSafe,
};

std::string_view SystemFixtureText(SystemFixture fixture);

// Seeds the fixture into api (a MemoryRegistry of the matching flavour, or the
// real registry). False when a registry call failed.
bool SeedSystemFixture(RegistryApi& api, SystemFixture fixture);

}  // namespace fwu

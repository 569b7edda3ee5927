// The carried package as the generator writes it (tools/pkggen): the stored
// bytes and the tag and version tables. Only the glue in CarriedPackage.cpp
// reads these; everything else goes through CarriedPackage().
#pragma once

#include <cstdint>

namespace fwu::carried {

extern const std::uint8_t kStored[];
extern const std::uint32_t kStoredSize;
extern const int kEntryCount;
extern const char* const kTags[];
extern const char* const kVersions[];

}  // namespace fwu::carried

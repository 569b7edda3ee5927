// The identity of the firmware this build carries: the tag, version and level
// the drive reports once it runs that firmware, and the number of 8000h-byte
// blocks the download sends. This is its one home: the build passes these
// values to the package generator (tools/package.cmake reads them from here),
// and the generator's release check (pkggen --check) compiles this header and
// refuses a package that carries anything else. Carrying another firmware
// means changing these lines together with the image.
#pragma once

#include <cstdint>

namespace fwu::firmware {

inline constexpr char kCarriedTag[] = "pm";
inline constexpr char kCarriedVersion[] = "1A14";
inline constexpr std::int8_t kCarriedLevel = 0x20;
inline constexpr std::int32_t kCarriedBlockCount = 6;

}  // namespace fwu::firmware

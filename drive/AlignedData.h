// Where the data of a request block starts: the first 16-byte boundary after
// the start of its data area, 1 to 16 bytes in, so that the drivers of both
// Windows families can hand the buffer to any adapter. Both transports size
// their data areas for the 16 bytes this may take.
#pragma once

#include <cstdint>

namespace fwu {

inline constexpr std::uint32_t kDataAlignment = 16;

inline std::uint8_t* AlignedData(std::uint8_t* area) {
  const std::uintptr_t start = reinterpret_cast<std::uintptr_t>(area);
  const std::uintptr_t aligned =
      (start + kDataAlignment) & ~static_cast<std::uintptr_t>(kDataAlignment - 1);
  return area + (aligned - start);
}

}  // namespace fwu

// Counts the C++ heap allocations of the benchmark program: operator new is
// replaced for the whole binary, so a benchmark can report how many
// allocations one operation makes (the request paths should make none).
#pragma once

#include <cstdint>

namespace fwu::bench {

// operator new calls since the program started, on every thread.
std::uint64_t AllocationCount();

}  // namespace fwu::bench

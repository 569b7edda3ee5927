// The benchmarks' closing table: each figure is set against its floor, a
// benchmark of the least the same work could cost, measured in the same run.
// A benchmark file names its pairs with a static FloorPair.
#pragma once

#include <string>
#include <vector>

namespace fwu::bench {

struct Ratio {
  std::string work;   // benchmark name of the figure
  std::string floor;  // benchmark name of its floor
  std::string aim;    // what the ratio should be, in words
};

std::vector<Ratio>& Ratios();

// Registers a pair at static initialisation, next to the benchmarks it names.
struct FloorPair {
  FloorPair(const char* work, const char* floor, const char* aim) {
    Ratios().push_back(Ratio{work, floor, aim});
  }
};

}  // namespace fwu::bench

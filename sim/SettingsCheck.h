// The settings oracle of the reliability tests and the fuzz targets: the
// system settings of a machine against a dump taken before, with the
// machine's journal as the record of what may still be put back.
#pragma once

#include <string>
#include <vector>

#include "sim/Machine.h"

namespace fwu::sim {

// The values of `before` that `now` holds differently or not at all, and
// that the program's restore, run on a copy of the machine, would not put
// back to their old value byte for byte: each a lost setting. Values `now`
// holds that `before` lacked are reported too. Keys without values (the
// restart marker) do not count.
std::vector<std::string> UnrecoverableSettings(const Machine& machine, const std::string& before);

}  // namespace fwu::sim

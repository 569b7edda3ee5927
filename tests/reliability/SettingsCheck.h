// What the reliability tests compare: the system settings of a registry dump
// against the dump taken before the update, with the journal of the machine
// as the record of what may still be put back.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "sim/Machine.h"

namespace fwu::reliability {

using sim::Family;
using sim::Machine;
using sim::RestartScript;
using sim::StartOutcome;
using sim::StartScript;

// Setting values (HKEY_LOCAL_MACHINE) of a dump, keyed by key path and value
// name in upper case (registry names ignore case); each maps to its line.
std::map<std::string, std::string> ValuesOf(const std::string& dump);

// The values of `before` that `now` holds differently or not at all, and
// that no journal entry of the machine would put back to their old value:
// each a lost setting. Values `now` holds that `before` lacked are reported
// too. Keys without values (the restart marker) do not count.
std::vector<std::string> UnrecoverableSettings(const Machine& machine, const std::string& before);

}  // namespace fwu::reliability

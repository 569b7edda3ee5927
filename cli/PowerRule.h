// The mains-power rule of the console program, read from
// <sys>/class/power_supply: a mains (or USB) supply online means mains; a
// battery discharging with no such supply online means battery; a machine
// without power-supply entries, or with no battery discharging, counts as
// on mains. Only the system's own supplies count: one whose scope is Device
// belongs to a peripheral. The reading names the rule that decided and the
// supply.
#pragma once

#include <string>

#include "cli/ConsoleTexts.h"
#include "platform/FileTreeApi.h"

namespace fwu::cli {

struct PowerReading {
  bool onBattery = false;
  const Text* rule = nullptr;  // one "%s" for the supply, or none
  std::string supply;
};

PowerReading ReadPower(FileTreeApi& files, const std::string& sysRoot);

}  // namespace fwu::cli

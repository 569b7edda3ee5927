// The mains-power rule's refusal: an update runs only on mains power.
#include "cli/ExitCodes.h"
#include "cli/PowerRule.h"
#include "cli/rules/UpdateRules.h"

namespace fwu::cli {

Refusal RefuseOnBattery(FileTreeApi& files, const std::string& sysRoot, bool verbose,
                        ConsoleOutput& output) {
  const PowerReading power = ReadPower(files, sysRoot);
  if (power.onBattery) return Refuse(kExitRefused, kPowerBattery, {power.supply});
  if (verbose) output.Complain(*power.rule, {power.supply});
  return Refusal();
}

}  // namespace fwu::cli

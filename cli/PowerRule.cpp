// Reads the power supplies' type, online and status attributes.
#include "cli/PowerRule.h"

#include <algorithm>
#include <vector>

namespace fwu::cli {
namespace {

// Decides from the system's power supply entries whether the machine runs on battery. ReadPower
// goes through the sorted names and reads each through Attribute, which trims trailing newlines
// and spaces and turns an unreadable file into an empty text that matches no test. An online mains
// or USB supply ends the walk at once.
std::string Attribute(FileTreeApi& files, const std::string& supply, const char* name) {
  std::string text;
  if (!files.ReadText(supply + "/" + name, &text)) return std::string();
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

PowerReading ReadPower(FileTreeApi& files, const std::string& sysRoot) {
  const std::string folder = sysRoot + "/class/power_supply";
  std::vector<std::string> names = files.ListNames(folder);
  std::sort(names.begin(), names.end());
  PowerReading reading;
  if (names.empty()) {
    reading.rule = &kPowerNoSupplies;
    return reading;
  }
  std::string discharging;
  for (const std::string& name : names) {
    const std::string supply = folder + "/" + name;
    // A supply of scope Device powers a peripheral (a wireless mouse's
    // battery, a tablet pen's charger), never the machine.
    if (Attribute(files, supply, "scope") == "Device") continue;
    const std::string type = Attribute(files, supply, "type");
    if (type == "Mains" || type.compare(0, 3, "USB") == 0) {
      if (Attribute(files, supply, "online") == "1") {
        reading.rule = &kPowerMains;
        reading.supply = name;
        return reading;
      }
    } else if (type == "Battery" && discharging.empty() &&
               Attribute(files, supply, "status") == "Discharging") {
      discharging = name;
    }
  }
  if (!discharging.empty()) {
    reading.onBattery = true;
    reading.rule = &kPowerBattery;
    reading.supply = discharging;
    return reading;
  }
  reading.rule = &kPowerNoBattery;
  return reading;
}

}  // namespace fwu::cli

// The rule of an empty drive: TEST UNIT READY must report no medium.
#include "cli/ExitCodes.h"
#include "cli/rules/UpdateRules.h"
#include "drive/CommandStatus.h"

namespace fwu::cli {
namespace {

constexpr std::uint8_t kAscNoMedium = 0x3A;

}  // namespace

Refusal RefuseDisc(DriveBus& bus, const std::string& path) {
  const CommandOutcome ready = bus.TestUnitReady();
  if (ready.Succeeded()) return Refuse(kExitRefused, kDiscPresent, {path});
  if (ready.Asc() != kAscNoMedium) {
    return Refuse(kExitFailed, kDriveNoAnswer, {path, ready.errorText});
  }
  return Refusal();
}

}  // namespace fwu::cli

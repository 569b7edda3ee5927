// The rule of an empty drive: TEST UNIT READY must report no medium.
#include "cli/ExitCodes.h"
#include "cli/rules/UpdateRules.h"
#include "drive/CommandStatus.h"

namespace fwu::cli {
namespace {

constexpr std::uint8_t kAscNoMedium = 0x3A;

}  // namespace

Refusal RefuseDisc(DriveBus& bus, const std::string& path) {
  if (bus.TestUnitReady() == status::kComplete) return Refuse(kExitRefused, kDiscPresent, {path});
  std::uint8_t asc = 0;
  std::uint8_t ascq = 0;
  bus.LastSense(&asc, &ascq);
  if (asc != kAscNoMedium) return Refuse(kExitFailed, kDriveNoAnswer, {path, bus.LastErrorText()});
  return Refusal();
}

}  // namespace fwu::cli

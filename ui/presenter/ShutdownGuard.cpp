// The guard's decision table.
#include "ui/presenter/ShutdownGuard.h"

namespace fwu::ui {

GuardDecision DecideShutdownMessage(std::uint32_t message, std::uintptr_t wParam,
                                    bool closingAllowed) {
  constexpr GuardDecision kPassOn = {false, 0};
  // This test comes first, so once closing is allowed even a session end passes through.
  if (closingAllowed) return kPassOn;
  switch (message) {
    case kWmQueryEndSession:
    case kWmEndSession:
      return {true, 0};
    case kWmPower:
      return wParam == kPwrSuspendRequest ? GuardDecision{true, kPwrFail} : kPassOn;
    case kWmPowerBroadcast:
      // Only the two queries, 0 and 1, are denied; any other power event, such as a resume notice,
      // passes on.
      return wParam == kPbtApmQuerySuspend || wParam == kPbtApmQueryStandby
                 ? GuardDecision{true, kBroadcastQueryDeny}
                 : kPassOn;
    default:
      return kPassOn;
  }
}

}  // namespace fwu::ui

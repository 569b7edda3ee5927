// The rule of the accepted terms: shown and answered on a terminal, or
// accepted beforehand with --yes.
#include "cli/ExitCodes.h"
#include "cli/rules/UpdateRules.h"
#include "drive/DriveModel.h"

namespace fwu::cli {

Refusal AskTerms(ConsoleSystemApi& system, ConsoleOutput& output, bool yes) {
  if (yes) {
    output.Say(kTermsAccepted, {});
  } else {
    if (!system.InputIsTerminal()) return Refuse(kExitRefused, kNoTerminal, {});
    output.Say(kTerms, {kModelName, kModelName, kModelName});
  }
  output.Say(kWarning, {});
  if (yes) return Refusal();
  output.Say(kPrompt, {});
  std::string answer;
  const bool answered = system.ReadLine(&answer);
  if (const int signal = system.TakeSignal()) {
    output.Tell(ConsoleStream::Out, "\n");
    return StoppedBySignal(signal);
  }
  if (!answered || (answer != "y" && answer != "Y" && answer != "yes")) {
    return Refuse(kExitRefused, kDeclined, {});
  }
  return Refusal();
}

}  // namespace fwu::cli

// The rule that nobody else reaches the drive while it is written: no other
// process holds its nodes open, and its media polling is ours to switch off
// (cli/DriveQuiet.h).
#include "cli/ExitCodes.h"
#include "cli/rules/UpdateRules.h"

namespace fwu::cli {

Refusal RefuseUnquietDrive(DriveQuiet& quiet, bool verbose, ConsoleOutput& output) {
  Message note;
  const Message refusal = quiet.Refusal(&note);
  if (verbose && note.text != nullptr) output.Complain(note);
  if (refusal.text == nullptr) return Refusal();
  Refusal refused;
  refused.code = kExitRefused;
  refused.messages.push_back(refusal);
  return refused;
}

}  // namespace fwu::cli

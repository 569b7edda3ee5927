// The logon model: which per-user Run and RunOnce values start the program on
// each Windows, and when a RunOnce value goes.
#include "sim/Logon.h"

#include <optional>

#include "app/ResumeEntry.h"

namespace fwu::sim {

namespace {

bool NamesProgram(const MemoryRegistry& registry, const char* path, const std::string& name,
                  std::string* commandLine) {
  const std::optional<RegValue> value = registry.GetValue(kHkeyCurrentUser, path, name);
  if (!value || value->type != reg::kRegSz) return false;
  std::string text(value->data.begin(), value->data.end());
  if (!text.empty() && text.back() == '\0') text.pop_back();
  const std::string quoted = std::string("\"") + kModulePath + "\"";
  if (text != kModulePath && text != quoted) return false;
  *commandLine = text;
  return true;
}

}  // namespace

LogonOutcome LogOn(Machine& machine, const StartScript& script, Consent consent) {
  LogonOutcome outcome;
  MemoryRegistry& registry = machine.registry;
  const bool elevationBlocked = RunKeyBlocksElevation(VersionOf(machine.platform));
  if (!elevationBlocked) {
    for (const std::string& name : registry.ValueNames(kHkeyCurrentUser, kRunKeyPath)) {
      if (NamesProgram(registry, kRunKeyPath, name, &outcome.commandLine)) {
        outcome.programStarted = true;
        outcome.start = machine.Start(script);
        return outcome;
      }
    }
  }
  for (const std::string& name : registry.ValueNames(kHkeyCurrentUser, kRunOnceKeyPath)) {
    std::string commandLine;
    if (!NamesProgram(registry, kRunOnceKeyPath, name, &commandLine)) continue;
    const bool deferred = name.front() == kRunOnceDeferPrefix;
    if (!deferred) (void)registry.RemoveValue(kHkeyCurrentUser, kRunOnceKeyPath, name);
    // Before Vista nothing asks; from Vista on the elevation is asked for.
    if (elevationBlocked && consent == Consent::Refused) return outcome;
    outcome.programStarted = true;
    outcome.commandLine = commandLine;
    outcome.start = machine.Start(script);
    // A program whose run the power cut short never ended for Windows.
    if (deferred && !machine.power.Cut()) {
      (void)registry.RemoveValue(kHkeyCurrentUser, kRunOnceKeyPath, name);
    }
    return outcome;
  }
  return outcome;
}

}  // namespace fwu::sim

// What Windows starts from the registry when the user logs on, as far as this
// program is concerned: the per-user Run values, except on Vista and later,
// where User Account Control skips every program that asks for elevation
// (this one does), and the per-user RunOnce values, which it runs after the
// user's consent to the elevation. A RunOnce value is deleted before its
// program starts, or with the "!" prefix after the program has run; a
// program that never ran (the consent refused) keeps a "!" value. Only the
// values naming the program's own file (sim/Machine.h: kModulePath, quoted or
// not) start it; other programs' values are left as they are.
#pragma once

#include <string>

#include "sim/Machine.h"

namespace fwu::sim {

enum class Consent { Given, Refused };

struct LogonOutcome {
  bool programStarted = false;
  std::string commandLine;  // the value's text that started it
  StartOutcome start;       // when it started
};

// The user logs on to the machine (which has come up after its restart);
// Windows starts the program when an entry asks for it, with script as the
// user's answers in that start.
LogonOutcome LogOn(Machine& machine, const StartScript& script = StartScript{},
                   Consent consent = Consent::Given);

}  // namespace fwu::sim

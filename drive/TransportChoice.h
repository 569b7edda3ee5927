// The one choice of transport, made once when the program's objects are
// built: the pass-through transport on the NT family, the ASPI transport on
// every other platform. A system whose version cannot be read, or that is
// neither family, gets the ASPI transport; the start-up then refuses to run
// before any command reaches a drive.
#pragma once

#include "drive/Transport.h"
#include "platform/SystemApi.h"

namespace fwu {

Transport& ChooseTransport(SystemApi& system, Transport& aspi, Transport& passThrough);

}  // namespace fwu

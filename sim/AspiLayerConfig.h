// The settings of the test-only ASPI layer (e2e/aspi), read once per process
// from a small key=value file and from environment variables (which win).
// Parsing is plain text work, so it lives here and is tested on the host.
//
// Keys (file form / environment variable):
//   state      FWU_VDRIVE_STATE      the drive's state file
//                                    (default: wnaspi32.state next to the layer)
//   log        FWU_VDRIVE_LOG        the request log, appended to
//                                    (default: wnaspi32.log next to the layer)
//   revision   FWU_VDRIVE_REVISION   firmware revision of a fresh drive (4 characters)
//   tag        FWU_VDRIVE_TAG        firmware tag of a fresh drive (2 characters)
//   level      FWU_VDRIVE_LEVEL      firmware level byte of a fresh drive
//   attentions FWU_VDRIVE_ATTENTIONS power-on unit attentions READ(10) reports
//   adapters   FWU_VDRIVE_ADAPTERS   host adapters reported (1 to 8)
//   scsiid     FWU_VDRIVE_SCSIID     the adapters' own target id
//   target     FWU_VDRIVE_TARGET     "H:T", where the drive answers
//   support    FWU_VDRIVE_SUPPORT    status byte of the support query (hex, 01 = ready)
//   pending    FWU_VDRIVE_PENDING    "0" completes at once; N completes N ms later
//                                    through the event; "never" only on abort
//   failpage   FWU_VDRIVE_FAILPAGE   "FF:AA": SEND DIAGNOSTIC of that vendor page
//                                    (function, argument in hex) fails with 5/26h/00
// The file is FWU_VDRIVE_CONFIG, or else wnaspi32.cfg next to the layer: a
// program that Wine starts from the Run key after a restart may not see the
// scenario's environment, but it loads the same layer file.
#pragma once

#include <cstdint>

namespace fwu::sim {

inline constexpr int kPathCapacity = 260;
inline constexpr int kPendingNever = -1;

struct AspiLayerConfig {
  char statePath[kPathCapacity] = {};
  char logPath[kPathCapacity] = {};
  char revision[5] = {};  // empty: the drive model's own
  char tag[3] = {};
  int level = -1;         // -1: the drive model's own
  int attentions = -1;
  int adapters = 1;
  int scsiId = 7;
  int hostAdapter = 0;
  int target = 0;
  int supportStatus = 0x01;
  int pendingMs = 0;
  bool failPage = false;
  std::uint8_t failFunction = 0;
  std::uint8_t failArgument = 0;
};

// Applies one key and its value; false (and nothing changed) for an unknown
// key or a value that does not read.
bool ApplySetting(AspiLayerConfig* config, const char* key, const char* value);

// Applies every "key=value" line of text (length bytes); blank lines and
// lines starting with '#' are skipped, unreadable lines ignored.
void ApplyConfigText(AspiLayerConfig* config, const char* text, std::uint32_t length);

// The environment variable of a key ("FWU_VDRIVE_" and the key in capitals),
// or null for an unknown index. Keys are numbered from 0.
const char* SettingKey(int index);
const char* SettingVariable(int index);

// A path as Windows opens it: a Unix absolute path ("/tmp/x") becomes the
// same path on Wine's Z: drive ("Z:\tmp\x"). False when it does not fit.
bool WindowsPath(const char* path, char* out, int capacity);

}  // namespace fwu::sim

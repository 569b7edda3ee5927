// Parsing of the test-only ASPI layer's settings (sim/AspiLayerConfig.h).
#include "sim/AspiLayerConfig.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fwu::sim {
namespace {

// Turns key and value text into the fields of an AspiLayerConfig. ApplyConfigText cuts a buffer
// into lines and hands each pair to ApplySetting, which picks a reader by key and commits the
// result only if the value reads. SettingKey and SettingVariable give the table by index, so a
// caller can walk it until null and pass environment values through the same ApplySetting. A later
// call overwrites an earlier one, so call order decides which source wins.
struct Setting {
  const char* key;
  const char* variable;
};

// ApplySetting compares keys on its own and does not consult this table, so a new key has to be
// added in both places.
constexpr Setting kSettings[] = {
    {"state", "FWU_VDRIVE_STATE"},         {"log", "FWU_VDRIVE_LOG"},
    {"revision", "FWU_VDRIVE_REVISION"},   {"tag", "FWU_VDRIVE_TAG"},
    {"level", "FWU_VDRIVE_LEVEL"},         {"attentions", "FWU_VDRIVE_ATTENTIONS"},
    {"adapters", "FWU_VDRIVE_ADAPTERS"},   {"scsiid", "FWU_VDRIVE_SCSIID"},
    {"target", "FWU_VDRIVE_TARGET"},       {"support", "FWU_VDRIVE_SUPPORT"},
    {"pending", "FWU_VDRIVE_PENDING"},     {"failpage", "FWU_VDRIVE_FAILPAGE"},
};
constexpr int kSettingCount = sizeof kSettings / sizeof kSettings[0];

bool ReadNumber(const char* text, int base, long low, long high, int* out) {
  // Without this check empty text would read as 0, because strtol stops at once on the terminator.
  if (text[0] == '\0') return false;
  char* end = nullptr;
  // Base 0 lets the prefix choose: "0x10" gives 16, "010" gives 8 and "10" gives 10.
  const long value = std::strtol(text, &end, base);
  if (*end != '\0' || value < low || value > high) return false;
  *out = static_cast<int>(value);
  return true;
}

// out needs length + 1 bytes: 4 characters fill revision[5], 2 fill tag[3].
bool CopyExact(const char* value, char* out, std::size_t length) {
  if (std::strlen(value) != length) return false;
  std::memcpy(out, value, length);
  out[length] = '\0';
  return true;
}

bool CopyPath(const char* value, char* out) {
  const std::size_t length = std::strlen(value);
  // The longest path is 259 characters, which leaves one byte for the terminator.
  if (length == 0 || length >= static_cast<std::size_t>(kPathCapacity)) return false;
  std::memcpy(out, value, length + 1);
  return true;
}

// "A:B" with each part read in base; false unless both read and fit.
bool ReadPair(const char* value, int base, int high, int* first, int* second) {
  const char* colon = std::strchr(value, ':');
  // At most 7 characters may precede the colon, so left keeps room for its terminator.
  if (colon == nullptr || colon - value >= 8) return false;
  char left[8];
  std::memcpy(left, value, static_cast<std::size_t>(colon - value));
  left[colon - value] = '\0';
  return ReadNumber(left, base, 0, high, first) && ReadNumber(colon + 1, base, 0, high, second);
}

}  // namespace

const char* SettingKey(int index) {
  return index >= 0 && index < kSettingCount ? kSettings[index].key : nullptr;
}

const char* SettingVariable(int index) {
  return index >= 0 && index < kSettingCount ? kSettings[index].variable : nullptr;
}

bool ApplySetting(AspiLayerConfig* config, const char* key, const char* value) {
  // Parsing into a copy keeps pairs whole: "3:9" for target stores 3, then fails on 9, and the
  // copy is dropped.
  AspiLayerConfig next = *config;
  bool ok = false;
  if (std::strcmp(key, "state") == 0) {
    ok = CopyPath(value, next.statePath);
  } else if (std::strcmp(key, "log") == 0) {
    ok = CopyPath(value, next.logPath);
  } else if (std::strcmp(key, "revision") == 0) {
    ok = CopyExact(value, next.revision, 4);
  } else if (std::strcmp(key, "tag") == 0) {
    ok = CopyExact(value, next.tag, 2);
  } else if (std::strcmp(key, "level") == 0) {
    ok = ReadNumber(value, 0, 0, 255, &next.level);
  } else if (std::strcmp(key, "attentions") == 0) {
    ok = ReadNumber(value, 10, 0, 1000, &next.attentions);
  } else if (std::strcmp(key, "adapters") == 0) {
    ok = ReadNumber(value, 10, 1, 8, &next.adapters);
  } else if (std::strcmp(key, "scsiid") == 0) {
    ok = ReadNumber(value, 10, 0, 7, &next.scsiId);
  } else if (std::strcmp(key, "target") == 0) {
    ok = ReadPair(value, 10, 7, &next.hostAdapter, &next.target);
  } else if (std::strcmp(key, "support") == 0) {
    ok = ReadNumber(value, 16, 0, 255, &next.supportStatus);
  } else if (std::strcmp(key, "pending") == 0) {
    if (std::strcmp(value, "never") == 0) {
      next.pendingMs = kPendingNever;
      ok = true;
    } else {
      ok = ReadNumber(value, 10, 0, 600000, &next.pendingMs);
    }
  } else if (std::strcmp(key, "failpage") == 0) {
    int function = 0, argument = 0;
    ok = ReadPair(value, 16, 255, &function, &argument);
    next.failPage = ok;
    // The limit of 255 in ReadPair makes both narrowing casts lossless.
    next.failFunction = static_cast<std::uint8_t>(function);
    next.failArgument = static_cast<std::uint8_t>(argument);
  }
  if (ok) *config = next;
  return ok;
}

void ApplyConfigText(AspiLayerConfig* config, const char* text, std::uint32_t length) {
  std::uint32_t at = 0;
  while (at < length) {
    std::uint32_t end = at;
    while (end < length && text[end] != '\n') ++end;
    char line[kPathCapacity + 32];
    // Trailing carriage returns and spaces are trimmed, so CRLF files read the same. Leading
    // spaces stay part of the key, which then matches nothing.
    std::uint32_t size = end - at;
    while (size > 0 && (text[at + size - 1] == '\r' || text[at + size - 1] == ' ')) --size;
    if (size > 0 && size < sizeof line && text[at] != '#') {
      std::memcpy(line, text + at, size);
      line[size] = '\0';
      // Only the first equals sign splits the line, so a value may contain more of them.
      char* equals = std::strchr(line, '=');
      if (equals != nullptr) {
        *equals = '\0';
        // An unreadable line leaves the setting as it was.
        static_cast<void>(ApplySetting(config, line, equals + 1));
      }
    }
    at = end + 1;
  }
}

bool WindowsPath(const char* path, char* out, int capacity) {
  const bool unixPath = path[0] == '/';
  const int written = std::snprintf(out, static_cast<std::size_t>(capacity), "%s%s",
                                    unixPath ? "Z:" : "", path);
  // snprintf returns the length it needed, so a result of capacity or more means the text was cut.
  if (written < 0 || written >= capacity) return false;
  if (unixPath) {
    for (char* c = out; *c != '\0'; ++c) {
      if (*c == '/') *c = '\\';
    }
  }
  return true;
}

}  // namespace fwu::sim

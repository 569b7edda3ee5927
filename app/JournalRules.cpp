// The rules by which the restore accepts a journal entry: only a setting of
// a kind the walks change, at a place where they find it, with its type.
#include "app/JournalRules.h"

#include <cstring>

#include "platform/Handles.h"

namespace fwu::journal {

namespace {

// Judges paths, value names and types as plain strings, without opening a key and without keeping
// state. IsJournalledSetting branches on the type first, then matches the path against the place
// for that type and the value name against the names changed there. Restorable is the separate
// length check that the walks make before they touch a setting.
bool EqualNoCase(const char* a, const char* b, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
    // Both strings end here, since x equals y; going on would read past their ends when n is
    // larger.
    if (x == '\0') return true;
  }
  return true;
}

bool StartsWithNoCase(const char* text, const char* prefix) {
  return EqualNoCase(text, prefix, std::strlen(prefix));
}

// Counting the terminating zero turns the prefix test into a full match: "AutorunX" fails against
// "Autorun" at the eighth character.
bool SameName(const char* a, const char* b) { return EqualNoCase(a, b, std::strlen(b) + 1); }

// True when text is exactly `count` non-empty components separated by
// backslashes.
bool HasComponents(const char* text, int count) {
  int components = 1;
  bool empty = true;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\\') {
      // A leading or doubled backslash; a trailing one is caught by the final test of empty.
      if (empty) return false;
      ++components;
      empty = true;
    } else {
      empty = false;
    }
  }
  return !empty && components == count;
}

template <std::size_t N>
bool NameIn(const char* name, const char* const (&names)[N]) {
  for (const char* candidate : names) {
    if (SameName(name, candidate)) return true;
  }
  return false;
}

bool IsTimingValue(const char* name) {
  for (const TimingValues& device : kTimingDevices) {
    if (SameName(name, device.userAllowed) || SameName(name, device.mode) ||
        SameName(name, device.modeAllowed)) {
      return true;
    }
  }
  return false;
}

// path is prefix, a backslash and exactly `count` components.
bool Below(const char* path, const char* prefix, int count) {
  const std::size_t n = std::strlen(prefix);
  // The prefix test comes first: it proves that path has at least n characters, so path[n] can be
  // read.
  return StartsWithNoCase(path, prefix) && path[n] == '\\' && HasComponents(path + n + 1, count);
}

}  // namespace

bool Restorable(const std::string& path, const char* valueName) {
  return path.size() < kTextBufferSize && std::strlen(valueName) < kTextBufferSize;
}

bool IsJournalledSetting(const char* path, const char* valueName, std::uint32_t type) {
  if (type == kTypeByte) {
    const std::size_t enumLength = std::strlen(kEnumPrefix);
    // "SCSI" is compared with case, as in the 9x walk, and the depth below it is left open.
    if (StartsWithNoCase(path, kEnumPrefix) && std::strncmp(path + enumLength, "SCSI", 4) == 0) {
      return NameIn(valueName, kEnumFlags);
    }
    if (StartsWithNoCase(path, kClass9x)) {
      const char* rest = path + std::strlen(kClass9x);
      bool family = false;
      for (const char* name : kClass9xFamilies) {
        // The added backslash keeps a longer name such as "hdcX" from passing as "hdc"; "hdc\0000"
        // passes and has the two components required below.
        family |= StartsWithNoCase(rest, (std::string(name) + "\\").c_str());
      }
      return family && HasComponents(rest, 2) && NameIn(valueName, kByteFlags);
    }
    return false;
  }
  if (type == kTypeText) {
    return Below(path, kAtapiParameters, 1) && SameName(valueName, kDriverParameter);
  }
  if (type == kTypeDword) {
    // Autorun sits in the Cdrom key itself, so the whole path must match, with no component below
    // it.
    if (SameName(path, kCdrom)) return SameName(valueName, kAutorun);
    return Below(path, kClassNt, 2) && IsTimingValue(valueName);
  }
  return false;
}

bool RestoresExactly(std::uint32_t entryType, const std::uint8_t* data, std::uint32_t size) {
  switch (entryType) {
    case kTypeText:
      // The restore writes the text and one terminating zero.
      return size >= 1 && size <= kTextBufferSize && data[size - 1] == 0 &&
             std::memchr(data, 0, size - 1) == nullptr;
    case kTypeByte:
    case kTypeDword:
      return size >= 1 && size <= 4;
    default:
      return false;
  }
}

std::uint32_t NumberOf(const std::uint8_t* data, std::uint32_t size) {
  std::uint32_t number = 0;
  for (std::uint32_t i = size; i > 0; --i) number = (number << 8) | data[i - 1];
  return number;
}

bool FitsIn(std::uint32_t number, std::uint32_t size) {
  return size >= 4 || (size >= 1 && (number >> (8 * size)) == 0);
}

}  // namespace fwu::journal

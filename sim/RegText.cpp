// Reads and writes the .reg-like text form of registry contents.
#include "sim/RegText.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fwu {

namespace {

// Turns registry contents into lines of text and applies such text to a registry. Applying goes
// line by line: a key line creates its key and keeps it open as the current key, and a value line
// is split into name and data, then written to or deleted from that key. ParseData picks the type
// from how the data begins and leaves numbers and byte lists to ParseHex and ParseBytes.
// FormatRegValue goes the other way, using the quoted or dword form only where reading it back
// gives the same type and bytes, and hex otherwise.
struct RootName {
  const char* name;
  KeyHandle handle;
};

constexpr RootName kRootNames[] = {
    {"HKEY_LOCAL_MACHINE", kHkeyLocalMachine}, {"HKLM", kHkeyLocalMachine},
    {"HKEY_CURRENT_USER", kHkeyCurrentUser},   {"HKCU", kHkeyCurrentUser},
    {"HKEY_DYN_DATA", kHkeyDynData},
};

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  // The text is split at \n only, so dropping a trailing \r here makes CRLF text read like LF
  // text.
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
  return out;
}

// Reads a quoted text at the start of s; s is advanced past the closing quote.
bool Unquote(std::string_view* s, std::string* text) {
  if (s->empty() || s->front() != '"') return false;
  text->clear();
  for (std::size_t i = 1; i < s->size(); ++i) {
    char c = (*s)[i];
    // Only \\ and \" are escapes; any other backslash stands for itself,
    // so that paths can be written as they read.
    if (c == '\\' && i + 1 < s->size() && ((*s)[i + 1] == '\\' || (*s)[i + 1] == '"')) {
      *text += (*s)[++i];
    } else if (c == '"') {
      // s now starts just after the closing quote, where the caller looks for = or for stray text.
      s->remove_prefix(i + 1);
      return true;
    } else {
      *text += c;
    }
  }
  // No closing quote was found: s has not moved, but text already holds the characters read.
  return false;
}

bool ParseHex(std::string_view s, unsigned long max, unsigned long* value) {
  // Eight digits at most keep v within 32 bits, so the sum below cannot overflow even where
  // unsigned long has only 32.
  if (s.empty() || s.size() > 8) return false;
  unsigned long v = 0;
  for (char c : s) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return false;
    }
    // For "1f", v goes from 1 to 1 * 16 + 15 = 31.
    v = v * 16 + static_cast<unsigned long>(digit);
  }
  if (v > max) return false;
  *value = v;
  return true;
}

// An empty list succeeds with no bytes, while "01,,02" fails because ParseHex refuses the empty
// item. After a failure, bytes may hold the items before the bad one.
bool ParseBytes(std::string_view s, std::vector<std::uint8_t>* bytes) {
  bytes->clear();
  s = Trim(s);
  while (!s.empty()) {
    std::size_t comma = s.find(',');
    std::string_view item = Trim(s.substr(0, comma));
    unsigned long byte = 0;
    if (!ParseHex(item, 0xFF, &byte)) return false;
    bytes->push_back(static_cast<std::uint8_t>(byte));
    if (comma == std::string_view::npos) break;
    s = Trim(s.substr(comma + 1));
    if (s.empty()) return false;  // a trailing comma
  }
  return true;
}

// Returns false so that a caller can store the reason and clear its ok flag in one statement.
bool Fail(std::string* error, std::size_t line, const std::string& reason) {
  if (error != nullptr) *error = "line " + std::to_string(line) + ": " + reason;
  return false;
}

// The value part after "=": fills type and data, or sets remove.
bool ParseData(std::string_view rhs, std::uint32_t* type, std::vector<std::uint8_t>* data,
               bool* remove) {
  *remove = false;
  if (rhs == "-") {
    *remove = true;
    return true;
  }
  if (!rhs.empty() && rhs.front() == '"') {
    std::string text;
    // Only blanks may follow the closing quote; anything else makes the whole line invalid.
    if (!Unquote(&rhs, &text) || !Trim(rhs).empty()) return false;
    *type = reg::kRegSz;
    data->assign(text.begin(), text.end());
    // The text form leaves the terminating zero out, so "AB" is stored as 41 42 00 and "" as a
    // single 00.
    data->push_back(0);
    return true;
  }
  if (rhs.substr(0, 6) == "dword:") {
    unsigned long value = 0;
    // The digits must follow the colon directly, as ParseHex does not skip blanks. The number is
    // stored low byte first: 0000001f becomes 1f 00 00 00.
    if (!ParseHex(rhs.substr(6), 0xFFFFFFFFul, &value)) return false;
    *type = reg::kRegDword;
    *data = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
             static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return true;
  }
  if (rhs.substr(0, 4) == "hex:") {
    *type = reg::kRegBinary;
    return ParseBytes(rhs.substr(4), data);
  }
  if (rhs.substr(0, 4) == "hex(") {
    // In hex(2):41,00 close is 5, so the type is the one digit at position 4 and the bytes start
    // at position 7.
    std::size_t close = rhs.find("):");
    unsigned long t = 0;
    if (close == std::string_view::npos || !ParseHex(rhs.substr(4, close - 4), 0xFFFFFFFFul, &t)) {
      return false;
    }
    *type = static_cast<std::uint32_t>(t);
    return ParseBytes(rhs.substr(close + 2), data);
  }
  return false;
}

}  // namespace

std::string FormatRegValue(std::string_view name, std::uint32_t type, const std::uint8_t* data,
                           std::size_t size) {
  std::string line = name.empty() ? "@" : Quote(name);
  line += '=';
  // The quoted form cannot show a missing terminator, so 41 42 00 is written as "AB" but 41 42 as
  // hex(1):41,42. Testing size first keeps data[size - 1] in range for empty data.
  bool plainText = type == reg::kRegSz && size >= 1 && data[size - 1] == 0;
  for (std::size_t i = 0; plainText && i + 1 < size; ++i) {
    if (data[i] < 0x20) plainText = false;  // a control character or an inner zero
  }
  if (plainText) {
    line += Quote(std::string_view(reinterpret_cast<const char*>(data), size - 1));
    return line;
  }
  char buffer[24];
  // A dword of any other size falls through to the hex(...) form, because dword: reads back as
  // exactly four bytes.
  if (type == reg::kRegDword && size == 4) {
    unsigned long value = static_cast<unsigned long>(data[0]) | (static_cast<unsigned long>(data[1]) << 8) |
                          (static_cast<unsigned long>(data[2]) << 16) |
                          (static_cast<unsigned long>(data[3]) << 24);
    std::snprintf(buffer, sizeof buffer, "dword:%08lx", value);
    return line + buffer;
  }
  if (type == reg::kRegBinary) {
    line += "hex:";
  } else {
    std::snprintf(buffer, sizeof buffer, "hex(%lx):", static_cast<unsigned long>(type));
    line += buffer;
  }
  // The comma goes before each byte but the first, since ParseBytes refuses a trailing one. With
  // size 0 the line ends at the colon, which reads back as empty data.
  for (std::size_t i = 0; i < size; ++i) {
    std::snprintf(buffer, sizeof buffer, i == 0 ? "%02x" : ",%02x", data[i]);
    line += buffer;
  }
  return line;
}

// At most one key is open at a time, held in current. Errors end the loop rather than return, so
// that the closeCurrent after it also runs for them.
bool ApplyRegText(RegistryApi& api, std::string_view text, std::string* error) {
  KeyHandle current = KeyHandle::Null;
  auto closeCurrent = [&] {
    if (current != KeyHandle::Null) api.CloseKey(current);  // nothing to do if it fails
    current = KeyHandle::Null;
  };
  std::size_t lineNumber = 0;
  std::size_t pos = 0;
  bool ok = true;
  while (ok && pos < text.size()) {
    std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string line(Trim(text.substr(pos, end - pos)));
    pos = end + 1;
    ++lineNumber;
    // Errors name the line where a joined hex list starts, while lineNumber runs on with the lines
    // taken in.
    std::size_t firstLine = lineNumber;
    // A hex list may go on over several lines, each but the last ending in a backslash.
    while (!line.empty() && line.back() == '\\' && line.find("=hex") != std::string::npos &&
           pos < text.size()) {
      end = text.find('\n', pos);
      if (end == std::string_view::npos) end = text.size();
      line.pop_back();
      line += Trim(text.substr(pos, end - pos));
      pos = end + 1;
      ++lineNumber;
    }
    if (line.empty() || line[0] == ';' || line == "REGEDIT4" ||
        line.rfind("Windows Registry Editor", 0) == 0) {
      continue;
    }
    if (line[0] == '[') {
      // Must come before CreateKeyEx overwrites current, or the previous handle would be lost
      // while still open.
      closeCurrent();
      if (line.back() != ']') {
        ok = Fail(error, firstLine, "a key line must end in ]");
        break;
      }
      // A lone [ has already failed the test for ], so the line has at least two characters and
      // size - 2 cannot wrap.
      std::string_view full = std::string_view(line).substr(1, line.size() - 2);
      // HKLM\Software\A splits into HKLM and Software\A. With no backslash the whole text is the
      // root and the path stays empty.
      std::string_view rootName = full.substr(0, full.find('\\'));
      std::string_view path =
          rootName.size() < full.size() ? full.substr(rootName.size() + 1) : std::string_view();
      KeyHandle root = KeyHandle::Null;
      for (const auto& candidate : kRootNames) {
        // The match is exact, including case, so hklm is an unknown root.
        if (rootName == candidate.name) root = candidate.handle;
      }
      if (root == KeyHandle::Null) {
        ok = Fail(error, firstLine, "unknown root " + std::string(rootName));
        break;
      }
      // path is a view into line and is followed there by the ], so a copy is needed to get a
      // zero-terminated string.
      std::string subKey(path);
      long result = api.CreateKeyEx(root, subKey.c_str(), nullptr, 0, reg::kKeyAllAccess, nullptr,
                                    &current, nullptr);
      if (result != err::kSuccess) {
        // Whatever the failed call left in current must not reach CloseKey.
        current = KeyHandle::Null;
        ok = Fail(error, firstLine, "cannot create the key, error " + std::to_string(result));
      }
      continue;
    }
    std::string_view rest = line;
    std::string name;
    // For @ the name stays empty, which is how the registry addresses a key's default value.
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (!Unquote(&rest, &name)) {
      ok = Fail(error, firstLine, "expected a quoted value name or @");
      break;
    }
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '=') {
      ok = Fail(error, firstLine, "expected = after the value name");
      break;
    }
    rest = Trim(rest.substr(1));
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data;
    bool remove = false;
    if (!ParseData(rest, &type, &data, &remove)) {
      ok = Fail(error, firstLine, "cannot read the value data");
      break;
    }
    if (current == KeyHandle::Null) {
      ok = Fail(error, firstLine, "a value outside a key");
      break;
    }
    long result = remove ? api.DeleteValue(current, name.c_str())
                         : api.SetValueEx(current, name.c_str(), type, data.data(),
                                          static_cast<std::uint32_t>(data.size()));
    // Removing a value that is not there counts as done, so text with "Gone"=- can be applied
    // repeatedly.
    if (result != err::kSuccess && !(remove && result == err::kFileNotFound)) {
      ok = Fail(error, firstLine, "cannot write the value, error " + std::to_string(result));
    }
  }
  closeCurrent();
  return ok;
}

}  // namespace fwu

// The language rule of the whole program: Japanese exactly when the ANSI code
// page in effect (SystemApi::AnsiCodePage) is 932, Shift JIS, and English
// under every other. 932 is also the code page whose double-byte characters
// the program's own path handling steps over.
#pragma once

namespace fwu {

inline constexpr int kJapaneseCodePage = 932;

constexpr bool IsJapanese(int codePage) { return codePage == kJapaneseCodePage; }

// The first byte of a code page 932 double-byte character; its second byte
// may be a backslash, which is then no path separator.
constexpr bool IsCp932LeadByte(unsigned char byte) {
  return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
}

}  // namespace fwu

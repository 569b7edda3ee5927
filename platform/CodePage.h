// The language rule of the whole program: Japanese exactly when the ANSI code
// page in effect (SystemApi::AnsiCodePage) is 932, Shift JIS, and English
// under every other. 932 is also the code page whose double-byte characters
// the program's own path handling steps over.
#pragma once

namespace fwu {

inline constexpr int kJapaneseCodePage = 932;

constexpr bool IsJapanese(int codePage) { return codePage == kJapaneseCodePage; }

}  // namespace fwu

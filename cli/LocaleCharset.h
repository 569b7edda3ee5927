// The character set the locale asks text in, from the environment as the
// C library reads it for LC_CTYPE: the first of LC_ALL, LC_CTYPE and LANG
// that is set and not empty. The console program's texts are held in UTF-8;
// in a locale of another character set (EUC-JP, Shift_JIS, an ISO 8859 set)
// it writes its English texts, which are ASCII and read the same there.
#pragma once

namespace fwu::cli {

enum class LocaleCharset {
  Utf8,   // "ja_JP.UTF-8", "C.utf8"
  Ascii,  // no locale, "C" or "POSIX"
  Other,  // another codeset named ("ja_JP.eucJP"), or a locale's legacy default ("ja_JP")
};

LocaleCharset CharsetOfLocale(const char* lcAll, const char* lcCtype, const char* lang);

}  // namespace fwu::cli

// The locale's character set, read from its name.
#include "cli/LocaleCharset.h"

#include <string>

namespace fwu::cli {
namespace {

// "UTF-8", "utf8", "Utf-8": the C library folds case and drops '-'.
bool NamesUtf8(const std::string& codeset) {
  std::string folded;
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    folded += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded == "utf8";
}

}  // namespace

LocaleCharset CharsetOfLocale(const char* lcAll, const char* lcCtype, const char* lang) {
  for (const char* value : {lcAll, lcCtype, lang}) {
    if (value == nullptr || value[0] == '\0') continue;
    std::string name = value;
    const std::size_t modifier = name.find('@');
    if (modifier != std::string::npos) name.erase(modifier);
    const std::size_t dot = name.find('.');
    if (dot != std::string::npos) {
      return NamesUtf8(name.substr(dot + 1)) ? LocaleCharset::Utf8 : LocaleCharset::Other;
    }
    return name == "C" || name == "POSIX" ? LocaleCharset::Ascii : LocaleCharset::Other;
  }
  return LocaleCharset::Ascii;
}

}  // namespace fwu::cli

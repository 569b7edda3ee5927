// The locale's character set as the console program reads it, and whole
// runs in a locale whose character set is not UTF-8: every byte written is
// ASCII there, so that no terminal of EUC-JP, Shift_JIS or ISO 8859 shows
// UTF-8 as garbage.
#include "cli/LocaleCharset.h"

#include <gtest/gtest.h>

#include "cli/ExitCodes.h"
#include "tests/cli/ConsoleRig.h"

namespace fwu::cli {
namespace {

using test::ConsoleRig;

// Arguments go in as LC_ALL, LC_CTYPE, LANG, and the first that is neither null nor empty decides
// alone. With LC_ALL "C" the result is Ascii although both others say UTF-8; with LC_ALL "" the
// search moves on to LC_CTYPE "ja_JP.eucJP" and gives Other.
TEST(LocaleCharset, TheFirstVariableSetNamesTheCharacterSet) {
  struct Case {
    const char* lcAll;
    const char* lcCtype;
    const char* lang;
    LocaleCharset charset;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, LocaleCharset::Ascii},
      {nullptr, nullptr, "ja_JP.UTF-8", LocaleCharset::Utf8},
      {nullptr, nullptr, "ja_JP.utf8", LocaleCharset::Utf8},
      {nullptr, nullptr, "C.UTF-8", LocaleCharset::Utf8},
      {nullptr, nullptr, "de_DE.UTF-8@euro", LocaleCharset::Utf8},
      {nullptr, nullptr, "ja_JP.eucJP", LocaleCharset::Other},
      {nullptr, nullptr, "ja_JP.SJIS", LocaleCharset::Other},
      {nullptr, nullptr, "de_DE.ISO-8859-15@euro", LocaleCharset::Other},
      {nullptr, nullptr, "ja_JP", LocaleCharset::Other},  // its legacy default, EUC-JP
      {nullptr, nullptr, "POSIX", LocaleCharset::Ascii},
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", LocaleCharset::Ascii},
      {"", "ja_JP.eucJP", "ja_JP.UTF-8", LocaleCharset::Other},
      {nullptr, "", "ja_JP.UTF-8", LocaleCharset::Utf8},
  };
  for (const Case& c : cases) {
    // A null pointer must not reach std::string, so an unset variable is shown as "-"; an empty
    // one shows as nothing, which keeps the two cases apart in a failure trace.
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + "/" + (c.lcCtype ? c.lcCtype : "-") +
                 "/" + (c.lang ? c.lang : "-"));
    EXPECT_EQ(CharsetOfLocale(c.lcAll, c.lcCtype, c.lang), c.charset);
  }
}

// The cast matters where char is signed: byte 0xE3 would otherwise be negative, compare below 0x80
// and pass as ASCII. Empty text returns true.
bool Ascii(const std::string& text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

TEST(LocaleCharset, OutsideUtf8EveryRunWritesItsEnglishTexts) {
  struct Case {
    const char* variable;
    const char* value;
    std::vector<std::string> line;
    int exit;
    const char* said;  // on standard output or standard error
  };
  const Case cases[] = {
      {"LANG", "ja_JP.eucJP", {}, kExitDone, "Update Complete."},
      {"LC_ALL", "ja_JP.SJIS", {"--lang", "ja"}, kExitDone, "Update Complete."},
      {"LC_CTYPE", "ja_JP.eucJP", {"--list", "--lang", "ja"}, kExitDone, "VERDICT"},
      {"LANG", "ja_JP", {"--check", "/dev/nothing"}, kExitNotFound, "no such device"},
      {"LANG", "ja_JP.eucJP", {"--bogus"}, kExitUsage, "Try 'qk4410upd --help'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.variable) + "=" + c.value);
    // A new rig for each row keeps one row's variable and output out of the next.
    ConsoleRig rig;
    rig.console.environment[c.variable] = c.value;
    // No row passes --yes, so an answer is queued for a run that asks for one.
    rig.console.inputLines.push_back("y");
    EXPECT_EQ(rig.Run(c.line), c.exit);
    EXPECT_TRUE(Ascii(rig.console.out)) << rig.console.out;
    EXPECT_TRUE(Ascii(rig.console.err)) << rig.console.err;
    // Ascii() also accepts empty output, so this search is what proves that the run wrote its
    // English text.
    EXPECT_NE((rig.console.out + rig.console.err).find(c.said), std::string::npos)
        << rig.console.out << rig.console.err;
  }
}

}  // namespace
}  // namespace fwu::cli

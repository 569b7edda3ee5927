// The command line: what each form sets, what is refused and why, and the
// language the locale selects.
#include <gtest/gtest.h>

#include "cli/Options.h"

namespace fwu::cli {
namespace {

// Puts the program name in front, because ParseOptions is given the whole command line; the rows
// then list only what follows it.
std::vector<std::string> Line(std::initializer_list<const char*> words) {
  std::vector<std::string> line = {"qk4410upd"};
  for (const char* w : words) line.push_back(w);
  return line;
}

// Each row states every field, so it also pins the defaults of the options it leaves out: no
// device, no log file, flags off and the language taken from the locale.
TEST(Options, EachFormSetsWhatItNames) {
  struct Case {
    std::vector<std::string> line;
    Mode mode;
    std::string device;
    bool yes;
    bool verbose;
    bool json;
    std::string log;
    Language language;
  };
  // In "-vyd/dev/sr3" the letters v and y set flags, then d takes the rest of the word,
  // "/dev/sr3", as its value. Long options may be cut to a prefix that fits just one: "--verb" is
  // enough for --verbose, while "--ver" would fit --version too. An option that needs a value
  // takes the next word whatever it looks like, so "--device --yes" names the device "--yes" and
  // leaves yes false. After "--" a word is an operand even if it starts with a dash.
  const Case cases[] = {
      {Line({}), Mode::Update, "", false, false, false, "", Language::FromLocale},
      {Line({"--device", "/dev/sr1", "--yes"}), Mode::Update, "/dev/sr1", true, false, false, "",
       Language::FromLocale},
      {Line({"--device=/dev/sg3", "-v"}), Mode::Update, "/dev/sg3", false, true, false, "",
       Language::FromLocale},
      {Line({"-yv", "-d", "sr0"}), Mode::Update, "sr0", true, true, false, "",
       Language::FromLocale},
      {Line({"-dsr2"}), Mode::Update, "sr2", false, false, false, "", Language::FromLocale},
      {Line({"--list", "--json"}), Mode::List, "", false, false, true, "", Language::FromLocale},
      {Line({"-l"}), Mode::List, "", false, false, false, "", Language::FromLocale},
      {Line({"--check", "/dev/sr0", "--lang", "ja"}), Mode::Check, "/dev/sr0", false, false, false,
       "", Language::Japanese},
      {Line({"--check", "--device", "/dev/sr0"}), Mode::Check, "/dev/sr0", false, false, false, "",
       Language::FromLocale},
      {Line({"--check", "--", "-odd-name"}), Mode::Check, "-odd-name", false, false, false, "",
       Language::FromLocale},
      {Line({"--log", "run.log", "--lang=en"}), Mode::Update, "", false, false, false, "run.log",
       Language::English},
      {Line({"--help", "--verbose"}), Mode::Help, "", false, true, false, "", Language::FromLocale},
      {Line({"-V"}), Mode::Version, "", false, false, false, "", Language::FromLocale},
      {Line({"--dev=/dev/sr1", "--ye", "--verb"}), Mode::Update, "/dev/sr1", true, true, false,
       "", Language::FromLocale},
      {Line({"--li", "--js"}), Mode::List, "", false, false, true, "", Language::FromLocale},
      {Line({"--check", "/dev/sr0", "-v", "--lan=en"}), Mode::Check, "/dev/sr0", false, true,
       false, "", Language::English},
      {Line({"-vyd/dev/sr3", "--log=/var/log/qk.log"}), Mode::Update, "/dev/sr3", true, true,
       false, "/var/log/qk.log", Language::FromLocale},
      {Line({"--check", "--lang=ja", "--", "--json"}), Mode::Check, "--json", false, false, false,
       "", Language::Japanese},
      {Line({"--device", "--yes"}), Mode::Update, "--yes", false, false, false, "",
       Language::FromLocale},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& w : c.line) shown += w + " ";
    SCOPED_TRACE(shown);
    // Options starts afresh for each row, so a field the parser leaves alone shows its default and
    // not a value from the row before.
    Options options;
    std::string error;
    // A refused line leaves nothing worth comparing, so ASSERT ends the whole test here, later
    // rows included, and prints the parser's message.
    ASSERT_TRUE(ParseOptions(c.line, &options, &error)) << error;
    EXPECT_EQ(options.mode, c.mode);
    EXPECT_EQ(options.device, c.device);
    EXPECT_EQ(options.yes, c.yes);
    EXPECT_EQ(options.verbose, c.verbose);
    EXPECT_EQ(options.json, c.json);
    EXPECT_EQ(options.logFile, c.log);
    EXPECT_EQ(options.language, c.language);
  }
}

// The exact wording is checked, so a changed message in the parser needs its row changed here as
// well.
TEST(Options, RefusalsNameTheArgument) {
  struct Case {
    std::vector<std::string> line;
    const char* error;
  };
  // Messages give the full name of a shortened option, "--dev" becoming --device, but drop the
  // value of an unknown one, "--frob=1" becoming --frob. In a group of letters only the refused
  // one is named: "-yx" reports -x. "--l" is ambiguous because --list, --lang and --log all begin
  // with it. When two actions meet, the later one is named, in the form it was typed, as with -h
  // after --list. A second device for --check is refused with the first operand quoted, whether
  // the other came as a word or through --device.
  const Case cases[] = {
      {Line({"--frobnicate"}), "unknown option --frobnicate"},
      {Line({"-x"}), "unknown option -x"},
      {Line({"--device"}), "option --device needs a value"},
      {Line({"--device="}), "option --device needs a value"},
      {Line({"-d"}), "option -d needs a value"},
      {Line({"--lang", "fr"}), "option --lang takes en or ja, not 'fr'"},
      {Line({"--yes=1"}), "option --yes takes no value"},
      {Line({"--list", "--check"}), "option --check cannot be combined with another action"},
      {Line({"/dev/sr0"}), "unexpected argument '/dev/sr0'"},
      {Line({"--check", "/dev/sr0", "/dev/sr1"}), "unexpected argument '/dev/sr0'"},
      {Line({"--check", "/dev/sr0", "--device", "/dev/sr1"}), "unexpected argument '/dev/sr0'"},
      {Line({"--json"}), "option --json goes with --list or --check"},
      {Line({"--l"}), "option --l is ambiguous"},
      {Line({"--list", "--json=yes"}), "option --json takes no value"},
      {Line({"--verb=1"}), "option --verbose takes no value"},
      {Line({"--log"}), "option --log needs a value"},
      {Line({"--log="}), "option --log needs a value"},
      {Line({"--dev"}), "option --device needs a value"},
      {Line({"-vd"}), "option -d needs a value"},
      {Line({"-yx"}), "unknown option -x"},
      {Line({"--frob=1"}), "unknown option --frob"},
      {Line({"-l", "--version"}), "option --version cannot be combined with another action"},
      {Line({"--list", "-h"}), "option -h cannot be combined with another action"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    Options options;
    std::string error;
    EXPECT_FALSE(ParseOptions(c.line, &options, &error));
    EXPECT_EQ(error, c.error);
  }
}

// Same order of precedence as for the character set, but with LC_MESSAGES in the middle place.
// Empty values are passed over, so "", "" and "ja" give Japanese, while "C" in LC_ALL settles it
// as not Japanese. The language code is what counts: "jp_JP" is refused although its territory is
// Japan.
TEST(Options, TheFirstLocaleVariableSetDecidesTheLanguage) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    bool japanese;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},
      {nullptr, nullptr, "ja_JP.UTF-8", true},
      {nullptr, "ja_JP.UTF-8", "en_US.UTF-8", true},
      {"C", "ja_JP.UTF-8", "ja_JP.UTF-8", false},
      {"", "", "ja", true},
      {"en_GB.UTF-8", nullptr, "ja_JP.UTF-8", false},
      {nullptr, nullptr, "jp_JP", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.lcAll ? c.lcAll : "-") + "/" + (c.lcMessages ? c.lcMessages : "-") +
                 "/" + (c.lang ? c.lang : "-"));
    EXPECT_EQ(LocaleIsJapanese(c.lcAll, c.lcMessages, c.lang), c.japanese);
  }
}

}  // namespace
}  // namespace fwu::cli

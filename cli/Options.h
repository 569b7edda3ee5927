// The command line of qk4410upd in the manner of the Linux storage tools
// (getopt_long): long options with "--name value" or "--name=value", or
// any unambiguous beginning of their name; short options that may be
// bundled ("-yv", "-dsr0"); operands anywhere, and everything after "--".
#pragma once

#include <string>
#include <vector>

namespace fwu::cli {

enum class Mode { Update, List, Check, Help, Version };
enum class Language { FromLocale, English, Japanese };

struct Options {
  Mode mode = Mode::Update;
  std::string device;  // --device or the operand of --check; empty: the first drive found
  bool yes = false;
  bool verbose = false;
  bool json = false;
  std::string logFile;
  Language language = Language::FromLocale;
};

// False with *error naming the offending argument (in English: the language
// is not known yet when the command line is wrong).
bool ParseOptions(const std::vector<std::string>& arguments, Options* options, std::string* error);

// Japanese when the first of LC_ALL, LC_MESSAGES and LANG that is set and
// not empty starts with "ja".
bool LocaleIsJapanese(const char* lcAll, const char* lcMessages, const char* lang);

}  // namespace fwu::cli

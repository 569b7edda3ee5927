// Parses the command line into Options with getopt_long, so that every
// convention of the Linux tools holds ("--name=value", "--", abbreviations
// of long names, bundled short options, operands anywhere); getopt's own
// messages are off and every refusal names the argument in our words.
#include "cli/Options.h"

#include <getopt.h>

#include <cstring>
#include <memory>

namespace fwu::cli {
namespace {

// Long options without a short name get values above any character.
enum : int { kCheck = 256, kLog, kJson, kLang };

const struct option kLongOptions[] = {
    {"list", no_argument, nullptr, 'l'},
    {"check", no_argument, nullptr, kCheck},
    {"device", required_argument, nullptr, 'd'},
    {"yes", no_argument, nullptr, 'y'},
    {"verbose", no_argument, nullptr, 'v'},
    {"log", required_argument, nullptr, kLog},
    {"json", no_argument, nullptr, kJson},
    {"lang", required_argument, nullptr, kLang},
    {"version", no_argument, nullptr, 'V'},
    {"help", no_argument, nullptr, 'h'},
    {nullptr, 0, nullptr, 0},
};
// The leading ':' makes a missing value ':' rather than '?'.
constexpr char kShortOptions[] = ":lyvhVd:";

// How the option is named in a message: its long name when it has one that
// the user may have typed, else its letter.
std::string NameOf(int value, bool typedLong) {
  for (const struct option* o = kLongOptions; o->name != nullptr; ++o) {
    if (o->val == value && (typedLong || value >= kCheck)) return std::string("--") + o->name;
  }
  return std::string("-") + static_cast<char>(value);
}

bool IsKnown(int value) {
  for (const struct option* o = kLongOptions; o->name != nullptr; ++o) {
    if (o->val == value) return true;
  }
  return false;
}

// The long names the typed word (without "--" and "=value") abbreviates.
int Matches(const std::string& word) {
  int count = 0;
  for (const struct option* o = kLongOptions; o->name != nullptr; ++o) {
    if (std::strncmp(o->name, word.c_str(), word.size()) == 0) ++count;
  }
  return count;
}

struct Parser {
  Options* options;
  std::string* error;
  bool modeGiven = false;

  bool Fail(const std::string& text) {
    *error = text;
    return false;
  }

  bool SetMode(Mode mode, const std::string& name) {
    // Without modeGiven the default Update would count as a choice and refuse the first action.
    // Repeating the same action is accepted.
    if (modeGiven && options->mode != mode) {
      return Fail("option " + name + " cannot be combined with another action");
    }
    modeGiven = true;
    options->mode = mode;
    return true;
  }

  bool Value(const std::string& name, const char* value, std::string* into) {
    if (value == nullptr || value[0] == '\0') return Fail("option " + name + " needs a value");
    *into = value;
    return true;
  }

  bool Language(const char* value) {
    std::string text;
    if (!Value("--lang", value, &text)) return false;
    if (text == "en") {
      options->language = Language::English;
    } else if (text == "ja") {
      options->language = Language::Japanese;
    } else {
      return Fail("option --lang takes en or ja, not '" + text + "'");
    }
    return true;
  }

  // What getopt_long refused. optopt is the option's value when it knows
  // the option (a long one given a value it takes none, or a missing value)
  // and the letter of an unknown short one; the word it was in is the one
  // before optind, which getopt has moved past it.
  bool Refused(int result, const std::string& word) {
    const bool known = IsKnown(optopt);
    const bool typedLong = word.compare(0, 2, "--") == 0;
    if (result == ':') return Fail("option " + NameOf(optopt, typedLong) + " needs a value");
    if (known) return Fail("option " + NameOf(optopt, true) + " takes no value");
    if (optopt != 0) return Fail(std::string("unknown option -") + static_cast<char>(optopt));
    const std::string name = word.substr(2, word.find('=') - 2);
    if (Matches(name) > 1) return Fail("option --" + name + " is ambiguous");
    return Fail("unknown option --" + name);
  }

  bool Take(int result, bool typedLong, const std::string& word) {
    switch (result) {
      case 'l':
        return SetMode(Mode::List, NameOf('l', typedLong));
      case kCheck:
        return SetMode(Mode::Check, "--check");
      case 'h':
        return SetMode(Mode::Help, NameOf('h', typedLong));
      case 'V':
        return SetMode(Mode::Version, NameOf('V', typedLong));
      case 'd':
        return Value(NameOf('d', typedLong), optarg, &options->device);
      case kLog:
        return Value("--log", optarg, &options->logFile);
      case kLang:
        return Language(optarg);
      case 'y':
        options->yes = true;
        return true;
      case 'v':
        options->verbose = true;
        return true;
      case kJson:
        options->json = true;
        return true;
      default:
        return Refused(result, word);
    }
  }

  bool Run(const std::vector<std::string>& arguments) {
    // getopt_long reorders its vector: it works on copies of the words.
    std::vector<std::unique_ptr<char[]>> words;
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
      words.emplace_back(new char[argument.size() + 1]);
      std::memcpy(words.back().get(), argument.c_str(), argument.size() + 1);
      argv.push_back(words.back().get());
    }
    argv.push_back(nullptr);
    const int argc = static_cast<int>(arguments.size());
    // 0 starts getopt afresh (its state outlives a call); its messages are
    // ours to write.
    optind = 0;
    opterr = 0;
    for (;;) {
      int longIndex = -1;
      const int result = getopt_long(argc, argv.data(), kShortOptions, kLongOptions, &longIndex);
      if (result == -1) break;
      const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : std::string();
      if (!Take(result, longIndex >= 0, word)) return false;
    }
    std::vector<std::string> operands(argv.begin() + optind, argv.begin() + argc);
    if (!operands.empty()) {
      // Only --check names its device as an operand; --device is the other way.
      if (options->mode != Mode::Check || operands.size() > 1 || !options->device.empty()) {
        return Fail("unexpected argument '" + operands.front() + "'");
      }
      options->device = operands.front();
    }
    if (options->json && options->mode != Mode::List && options->mode != Mode::Check) {
      return Fail("option --json goes with --list or --check");
    }
    return true;
  }
};

}  // namespace

bool ParseOptions(const std::vector<std::string>& arguments, Options* options, std::string* error) {
  *options = Options();
  Parser parser{options, error};
  return parser.Run(arguments);
}

// The first value that is set decides alone: with LC_ALL "C" and LANG "ja_JP.UTF-8" the answer is
// false.
bool LocaleIsJapanese(const char* lcAll, const char* lcMessages, const char* lang) {
  for (const char* value : {lcAll, lcMessages, lang}) {
    if (value != nullptr && value[0] != '\0') return std::strncmp(value, "ja", 2) == 0;
  }
  return false;
}

}  // namespace fwu::cli

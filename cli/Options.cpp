// Parses the command line into Options; every refusal names the argument.
#include "cli/Options.h"

#include <cstring>

namespace fwu::cli {
namespace {

// Turns the argument list into Options in one pass from left to right. ParseOptions resets the
// result and starts Run, which hands each argument to Long or Short or keeps it as an operand.
// Both fetch option values through Value, which shares the cursor next with Run and so can consume
// the following argument. The first refusal ends the parse with its text in *error, and Options
// may then be partly filled. Rules about operands and --json wait until the loop ends, so the
// order of arguments does not matter to them.
struct Parser {
  const std::vector<std::string>& arguments;
  // Starts at 1 because arguments[0] is the program name.
  std::size_t next = 1;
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

  // The value of an option that takes one: after "=" or the next argument.
  bool Value(const std::string& name, bool attached, const std::string& attachedValue,
             std::string* value) {
    if (attached) {
      *value = attachedValue;
    } else if (next < arguments.size()) {
      *value = arguments[next++];
    } else {
      return Fail("option " + name + " needs a value");
    }
    // Covers "--device=" as well as an empty next argument; an empty device would later read as
    // none given.
    if (value->empty()) return Fail("option " + name + " needs a value");
    return true;
  }

  bool Language(const std::string& value) {
    if (value == "en") {
      options->language = Language::English;
    } else if (value == "ja") {
      options->language = Language::Japanese;
    } else {
      return Fail("option --lang takes en or ja, not '" + value + "'");
    }
    return true;
  }

  bool Long(const std::string& argument) {
    // Only the first "=" splits: "--log=a=b" gives the name "--log" and the value "a=b". Without
    // one, substr takes the whole argument as the name.
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    const bool attached = equals != std::string::npos;
    const std::string attachedValue = attached ? argument.substr(equals + 1) : std::string();
    std::string value;
    if (name == "--device") {
      if (!Value(name, attached, attachedValue, &value)) return false;
      options->device = value;
      return true;
    }
    if (name == "--log") {
      if (!Value(name, attached, attachedValue, &value)) return false;
      options->logFile = value;
      return true;
    }
    if (name == "--lang") return Value(name, attached, attachedValue, &value) && Language(value);
    // The options that take a value have returned by now, so "--yes=1" ends here.
    if (attached) return Fail("option " + name + " takes no value");
    if (name == "--list") return SetMode(Mode::List, name);
    if (name == "--check") return SetMode(Mode::Check, name);
    if (name == "--help") return SetMode(Mode::Help, name);
    if (name == "--version") return SetMode(Mode::Version, name);
    if (name == "--yes") return options->yes = true;
    if (name == "--verbose") return options->verbose = true;
    if (name == "--json") return options->json = true;
    return Fail("unknown option " + name);
  }

  // Walks the letters after the dash until -d, which takes whatever follows it: in "-yvd/dev/sr0"
  // the letters y and v set flags and "/dev/sr0" becomes the device. In "-yd" nothing is left, so
  // the next argument is used.
  bool Short(const std::string& argument) {
    for (std::size_t i = 1; i < argument.size(); ++i) {
      switch (argument[i]) {
        case 'y':
          options->yes = true;
          break;
        case 'v':
          options->verbose = true;
          break;
        case 'l':
          if (!SetMode(Mode::List, "-l")) return false;
          break;
        case 'h':
          if (!SetMode(Mode::Help, "-h")) return false;
          break;
        case 'V':
          if (!SetMode(Mode::Version, "-V")) return false;
          break;
        case 'd': {
          // The rest of the argument, or the next one, is the device.
          std::string value;
          const std::string rest = argument.substr(i + 1);
          if (!Value("-d", !rest.empty(), rest, &value)) return false;
          options->device = value;
          return true;
        }
        default:
          return Fail(std::string("unknown option -") + argument[i]);
      }
    }
    return true;
  }

  bool Run() {
    bool operandsOnly = false;
    std::vector<std::string> operands;
    while (next < arguments.size()) {
      const std::string argument = arguments[next++];
      // An empty argument and a lone "-" count as operands, as does everything after "--".
      if (operandsOnly || argument.size() < 2 || argument[0] != '-') {
        operands.push_back(argument);
      } else if (argument == "--") {
        operandsOnly = true;
      } else if (argument[1] == '-') {
        if (!Long(argument)) return false;
      } else if (!Short(argument)) {
        return false;
      }
    }
    // Checked after the loop, so the operand may stand before --check. The device must still be
    // empty here, or the operand would silently replace the one from --device.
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
  Parser parser{arguments, 1, options, error};
  return parser.Run();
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

// ConsoleOutput: where the console program's words go. Data to standard
// output, messages to standard error, both copied to the --log file once it
// is open, in the language of the run.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "cli/ConsoleTexts.h"
#include "platform/ConsoleSystemApi.h"

namespace fwu::cli {

// One message: its text and what fills its "%s" marks.
struct Message {
  const Text* text = nullptr;
  std::vector<std::string> arguments;
};

// The English words of a message as a script reads them: without the
// program's prefix and the line end.
std::string ScriptMessage(const Message& message);

class ConsoleOutput {
 public:
  explicit ConsoleOutput(ConsoleSystemApi& system) : system_(system) {}

  void SetJapanese(bool japanese) { japanese_ = japanese; }
  bool Japanese() const { return japanese_; }
  void SetLogOpen(bool open) { logOpen_ = open; }

  void Tell(ConsoleStream stream, const std::string& text);
  void Say(const Text& text, std::initializer_list<std::string> arguments);
  void Complain(const Text& text, std::initializer_list<std::string> arguments);
  void Complain(const Message& message);

 private:
  ConsoleSystemApi& system_;
  bool japanese_ = false;
  bool logOpen_ = false;
};

}  // namespace fwu::cli

// The console's outputs and the script form of a message.
#include "cli/ConsoleOutput.h"

namespace fwu::cli {

std::string ScriptMessage(const Message& message) {
  std::string text = Fill(message.text->english, message.arguments);
  const std::string prefix = std::string(kProgramName) + ": ";
  if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void ConsoleOutput::Tell(ConsoleStream stream, const std::string& text) {
  system_.Write(stream, text);
  if (logOpen_) system_.Write(ConsoleStream::Log, text);
}

void ConsoleOutput::Say(const Text& text, std::initializer_list<std::string> arguments) {
  Tell(ConsoleStream::Out, Fill(text.In(japanese_), arguments));
}

void ConsoleOutput::Complain(const Text& text, std::initializer_list<std::string> arguments) {
  Tell(ConsoleStream::Err, Fill(text.In(japanese_), arguments));
}

void ConsoleOutput::Complain(const Message& message) {
  Tell(ConsoleStream::Err, Fill(message.text->In(japanese_), message.arguments));
}

}  // namespace fwu::cli

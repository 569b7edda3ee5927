// Reading the text fixtures and comparing texts with them.
#include "sim/TextFixture.h"

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace fwu::test {

// Turns a file of named hex texts into a map and reports how a program's current texts differ from
// it. ReadTextFixture keeps the last line when a name repeats. CompareWithFixture goes through the
// current texts first, then through the fixture for names it has not met. A file that cannot be
// opened gives an empty map, so every current text is then reported as not in the fixture.
std::map<std::string, std::string> ReadTextFixture(const std::string& path) {
  std::map<std::string, std::string> texts;
  std::ifstream file(path);
  std::string line;
  int number = 0;
  while (std::getline(file, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string name;
    fields >> name;
    std::string bytes;
    std::string hex;
    bool readable = !name.empty();
    while (readable && fields >> hex) {
      char* end = nullptr;
      const unsigned long value = std::strtoul(hex.c_str(), &end, 16);
      // strtoul must use up both characters: for "4G" it stops after the 4, which makes the line
      // unreadable.
      readable = hex.size() == 2 && end == hex.c_str() + 2;
      bytes += static_cast<char>(value);
    }
    if (!readable) name = "(unreadable line " + std::to_string(number) + ")";
    texts[name] = bytes;
  }
  return texts;
}

std::vector<std::string> CompareWithFixture(const std::map<std::string, std::string>& fixture,
                                            const std::vector<NamedText>& texts) {
  std::vector<std::string> differences;
  std::set<std::string> seen;
  for (const NamedText& text : texts) {
    seen.insert(text.name);
    const auto found = fixture.find(text.name);
    if (found == fixture.end()) {
      differences.push_back(text.name + ": not in the fixture");
      continue;
    }
    if (found->second == text.bytes) continue;
    // When one text is the start of the other, this ends at the shorter length: 3 for texts of 3
    // and 5 bytes.
    std::size_t at = 0;
    while (at < text.bytes.size() && at < found->second.size() &&
           text.bytes[at] == found->second[at]) {
      ++at;
    }
    differences.push_back(text.name + ": differs from byte " + std::to_string(at) + " (" +
                          std::to_string(text.bytes.size()) + " bytes, the fixture " +
                          std::to_string(found->second.size()) + ")");
  }
  for (const auto& entry : fixture) {
    if (seen.count(entry.first) == 0) differences.push_back(entry.first + ": no longer shown");
  }
  return differences;
}

}  // namespace fwu::test

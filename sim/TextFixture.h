// The text fixtures of the host tests (tests/texts/*-texts.txt): each line a
// text's name and its bytes in hex, as the programs showed them when the
// fixture was captured. A test lists the texts a program shows today and
// compares the two lists, both ways, by name.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace fwu::test {

struct NamedText {
  std::string name;
  std::string bytes;
};

// name -> bytes; lines starting with '#' are comments. A line that does not
// parse is kept under the name "(unreadable line N)", so that the comparison
// fails on it.
std::map<std::string, std::string> ReadTextFixture(const std::string& path);

// Every difference between the fixture and the texts, one line each: a text
// whose bytes differ (with the first differing offset), a text missing from
// either side. Empty when they agree.
std::vector<std::string> CompareWithFixture(const std::map<std::string, std::string>& fixture,
                                            const std::vector<NamedText>& texts);

}  // namespace fwu::test

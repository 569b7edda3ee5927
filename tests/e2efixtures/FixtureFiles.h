// The .reg files of the Wine test machines, read as the scenarios import
// them, for the checks that they describe the host suite's machines.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

namespace fwu::test {

// e2e/fixtures/NAME byte for byte; empty when the file is missing.
inline std::string FixtureFile(const char* name) {
  std::ifstream in(std::string(FWU_SOURCE_DIR) + "/e2e/fixtures/" + name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace fwu::test

// The one summary line each reliability check leaves: printed on the test's
// output (so that a test log can be read for it) and recorded as a property
// of the test (so that it lands in the XML report too).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace fwu::test {

inline void Summarise(const char* key, const std::string& line) {
  ::testing::Test::RecordProperty(key, line);
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

}  // namespace fwu::test

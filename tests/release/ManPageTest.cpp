// The console program's manual page as the build writes it
// (generated/product/qk4410upd.1): its title line names the version, held
// against this test's own literal so that a page left behind by a version
// change fails here and not only when a user reads it.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace fwu::test {
namespace {

TEST(ManPage, TheTitleLineNamesTheProgramAndItsVersion) {
  std::ifstream page(FWU_GENERATED_DIR "/product/qk4410upd.1");
  ASSERT_TRUE(page) << "no generated manual page";
  std::string line;
  while (std::getline(page, line) && line.rfind(".TH ", 0) != 0) {
  }
  EXPECT_EQ(line, R"(.TH QK4410UPD 1 "2026" "qk4410upd 5.2.0" "User Commands")");
}

}  // namespace
}  // namespace fwu::test

// The console program's manual page as the build writes it
// (generated/product/qk4410upd.1): its title line names the version, held
// against this test's own literal so that a page left behind by a version
// change fails here and not only when a user reads it; and the pages it
// names.
#include <fstream>
#include <map>
#include <regex>
#include <set>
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

// A reference to a page no Debian package ships sends the reader nowhere
// (there is no sg(4)): each page named must be one of these, with the
// package that ships it.
TEST(ManPage, EveryPageItNamesIsOneDebianShips) {
  const std::map<std::string, std::string> shipped = {
      {"systemd-inhibit(1)", "systemd"}, {"flock(2)", "manpages-dev"},
      {"logind.conf(5)", "systemd"},     {"sg_inq(8)", "sg3-utils"},
      {"sg_map(8)", "sg3-utils"},       {"fuser(1)", "psmisc"},
  };
  std::ifstream page(FWU_GENERATED_DIR "/product/qk4410upd.1");
  ASSERT_TRUE(page) << "no generated manual page";
  // ".BR name (8)," in a list, "name(8)" in running text.
  const std::regex reference(R"((?:^\.BR |\b)([A-Za-z0-9_.-]+) ?\(([1-8])\))");
  std::set<std::string> named;
  std::string line;
  while (std::getline(page, line)) {
    for (std::sregex_iterator it(line.begin(), line.end(), reference), end; it != end; ++it) {
      named.insert((*it)[1].str() + "(" + (*it)[2].str() + ")");
    }
  }
  EXPECT_TRUE(named.count("sg_inq(8)")) << "the references are found at all";
  for (const std::string& name : named) {
    EXPECT_TRUE(shipped.count(name)) << name << " is no page of a Debian package";
  }
}

}  // namespace
}  // namespace fwu::test

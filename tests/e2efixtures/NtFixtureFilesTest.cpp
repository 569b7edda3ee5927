// The .reg files of the Windows XP test machine (e2e/fixtures/nt-machine*.reg)
// must describe the machine that the host tests use: the seed must be the
// host fixture's system settings, and the two files that the NT road's
// scenario compares its exports with after the first start (the settings
// keys, the per-user profile) must be what the whole program leaves on the
// host machine after that start. Otherwise the Wine scenario and the host
// suite would prove things about two different machines. The NT program
// reads the settings keys, so the seed holds them whole; Wine's own keys
// (the product name, classes the program does not look at) stay Wine's.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <vector>

#include "sim/Machine.h"
#include "sim/MemoryRegistry.h"
#include "sim/RegText.h"
#include "sim/SystemFixtures.h"
#include "tests/e2efixtures/FixtureFiles.h"

namespace fwu {
namespace {

using test::FixtureFile;

void Seed(MemoryRegistry& registry, const char* name) {
  const std::string text = FixtureFile(name);
  ASSERT_FALSE(text.empty()) << "e2e/fixtures/" << name << " is missing";
  std::string error;
  ASSERT_TRUE(ApplyRegText(registry, text, &error)) << name << ": " << error;
}

// Key lines in upper case: the scenario's program file is named in lower
// case, the host machine's in upper case, and registry key names ignore case.
std::string KeysFolded(const std::string& dump) {
  std::istringstream in(dump);
  std::string out;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line[0] == '[') {
      for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    out += line + "\n";
  }
  return out;
}

// The keys of root in registry whose parent it does not hold: what an
// export of whole subtrees starts from.
void TopKeys(const MemoryRegistry& registry, KeyHandle root, const std::string& path,
             std::vector<std::string>* tops) {
  for (const std::string& name : registry.SubKeyNames(root, path)) {
    const std::string child = path.empty() ? name : path + "\\" + name;
    // A key with values, or a leaf, is where the file's content starts.
    const std::string dump = registry.Dump(root, child);
    const std::size_t firstLineEnd = dump.find('\n');
    const bool hasValues = firstLineEnd != std::string::npos && dump.size() > firstLineEnd + 1 &&
                           dump[firstLineEnd + 1] == '"';
    if (hasValues || registry.SubKeyNames(root, child).empty()) {
      tops->push_back(child);
    } else {
      TopKeys(registry, root, child, tops);
    }
  }
}

const char* const kServices[] = {"SYSTEM\\CurrentControlSet\\Services\\atapi",
                                 "SYSTEM\\CurrentControlSet\\Services\\Cdrom"};

// The one way the seed differs from the host fixture on purpose: both
// service keys start on demand and carry no load-order tag, so that Wine's
// service manager loads no driver the prefix does not have.
void StartOnDemand(MemoryRegistry& registry) {
  for (const char* service : kServices) {
    registry.PutDword(kHkeyLocalMachine, service, "Start", 3);
    (void)registry.RemoveValue(kHkeyLocalMachine, service, "Tag");  // absent is as good
  }
}

TEST(NtFixtureFilesTest, TheSeedHoldsNothingButTheHostFixturesValues) {
  MemoryRegistry host(RegistryFlavour::Nt);
  ASSERT_TRUE(SeedSystemFixture(host, SystemFixture::Nt));
  StartOnDemand(host);
  MemoryRegistry both(RegistryFlavour::Nt);
  ASSERT_TRUE(SeedSystemFixture(both, SystemFixture::Nt));
  StartOnDemand(both);
  Seed(both, "nt-machine.reg");  // sets every value it holds again
  EXPECT_EQ(both.DumpAll(), host.DumpAll());
}

TEST(NtFixtureFilesTest, TheSeedHoldsEverySettingTheProgramReads) {
  MemoryRegistry fromFile(RegistryFlavour::Nt);
  Seed(fromFile, "nt-machine.reg");
  MemoryRegistry host(RegistryFlavour::Nt);
  ASSERT_TRUE(SeedSystemFixture(host, SystemFixture::Nt));
  StartOnDemand(host);
  for (const char* key : {"SYSTEM\\CurrentControlSet\\Services\\atapi",
                          "SYSTEM\\CurrentControlSet\\Services\\Cdrom",
                          "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E96A-E325-11CE-BFC1-08002BE10318}",
                          "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E965-E325-11CE-BFC1-08002BE10318}",
                          "SYSTEM\\CurrentControlSet\\Control\\Class\\{6BDD1FC1-810F-11D0-BEC7-08002BE2092F}"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(fromFile.Dump(kHkeyLocalMachine, key), host.Dump(kHkeyLocalMachine, key));
  }
}

class AfterTheFirstStart : public ::testing::Test {
 protected:
  void SetUp() override {
    StartOnDemand(machine_.registry);  // the program neither reads nor writes them
    const sim::StartOutcome first = machine_.Start();
    ASSERT_TRUE(first.restartRequested) << "the first start takes the settings road";
  }
  sim::Machine machine_{sim::Family::Nt};
};

TEST_F(AfterTheFirstStart, TheSettingsKeysAreTheSafeExport) {
  MemoryRegistry expected(RegistryFlavour::Nt);
  Seed(expected, "nt-machine-safe.reg");
  std::vector<std::string> tops;
  TopKeys(expected, kHkeyLocalMachine, "", &tops);
  ASSERT_FALSE(tops.empty());
  for (const std::string& top : tops) {
    SCOPED_TRACE(top);
    EXPECT_EQ(machine_.registry.Dump(kHkeyLocalMachine, top), expected.Dump(kHkeyLocalMachine, top));
  }
}

TEST_F(AfterTheFirstStart, TheProfileIsTheProfileExport) {
  MemoryRegistry expected(RegistryFlavour::Nt);
  Seed(expected, "nt-machine-profile.reg");
  EXPECT_EQ(KeysFolded(machine_.registry.Dump(kHkeyCurrentUser, sim::kCompanyPath)),
            KeysFolded(expected.Dump(kHkeyCurrentUser, sim::kCompanyPath)));
}

}  // namespace
}  // namespace fwu

// The .reg files that seed the Windows 98 SE test machine into a Wine prefix
// (e2e/fixtures) must describe the same machine as the host fixture that the
// journal and road tests use, or the Wine scenarios would prove something
// about another machine. Each file must also hold only the roots its import
// tool can write: regedit for HKEY_DYN_DATA, reg.exe (which refuses that
// root) for the rest.
#include <gtest/gtest.h>

#include <string>

#include "sim/MemoryRegistry.h"
#include "sim/RegText.h"
#include "sim/SystemFixtures.h"
#include "tests/e2efixtures/FixtureFiles.h"

namespace fwu {
namespace {

using test::FixtureFile;

class Win98FixtureFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dynData_ = FixtureFile("win98-dyndata.reg");
    machine_ = FixtureFile("win98-machine.reg");
    ASSERT_FALSE(dynData_.empty()) << "e2e/fixtures/win98-dyndata.reg is missing";
    ASSERT_FALSE(machine_.empty()) << "e2e/fixtures/win98-machine.reg is missing";
  }

  static void Seed(MemoryRegistry& registry, const std::string& text) {
    std::string error;
    ASSERT_TRUE(ApplyRegText(registry, text, &error)) << error;
  }

  std::string dynData_;
  std::string machine_;
};

TEST_F(Win98FixtureFilesTest, TogetherTheyAreTheHostFixtureByteForByte) {
  MemoryRegistry fromFiles(RegistryFlavour::Win9x);
  Seed(fromFiles, dynData_);
  Seed(fromFiles, machine_);
  MemoryRegistry host(RegistryFlavour::Win9x);
  ASSERT_TRUE(SeedSystemFixture(host, SystemFixture::Win9x));
  EXPECT_EQ(fromFiles.DumpAll(), host.DumpAll());
}

TEST_F(Win98FixtureFilesTest, EachFileHoldsOnlyTheRootsItsImportWrites) {
  const MemoryRegistry empty(RegistryFlavour::Win9x);
  MemoryRegistry dynOnly(RegistryFlavour::Win9x);
  Seed(dynOnly, dynData_);
  EXPECT_NE(dynOnly.Dump(kHkeyDynData, "Config Manager\\Enum"), "");
  EXPECT_EQ(dynOnly.Dump(kHkeyLocalMachine), empty.Dump(kHkeyLocalMachine));
  EXPECT_EQ(dynOnly.Dump(kHkeyCurrentUser), empty.Dump(kHkeyCurrentUser));

  MemoryRegistry machineOnly(RegistryFlavour::Win9x);
  Seed(machineOnly, machine_);
  EXPECT_EQ(machineOnly.Dump(kHkeyDynData), empty.Dump(kHkeyDynData));
  EXPECT_NE(machineOnly.Dump(kHkeyLocalMachine, "Enum\\SCSI"), "");
}

}  // namespace
}  // namespace fwu

// The journal under the faults of a real machine: a write-back that fails,
// a flush that fails, and power cuts on a registry that writes its hives to
// disk lazily, where the system may have written any hive but the one the
// program depends on. After every fault the next restore must bring every
// setting back as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/PowerCut.h"
#include "tests/journal/JournalTestSupport.h"

namespace fwu::test {
namespace {

struct Platform {
  RegistryFlavour flavour;
  SystemFixture fixture;
  const char* systemHive;  // the hive the settings live in, below HKEY_LOCAL_MACHINE
};
void PrintTo(const Platform& p, std::ostream* out) { *out << FlavourName(p.flavour); }

class DurabilityTest : public ::testing::TestWithParam<Platform> {
 protected:
  bool IsNt() const { return GetParam().flavour == RegistryFlavour::Nt; }
  // "path|name" of the setting entry number records.
  static std::string Setting(JournalRig& m, const std::string& entry) {
    const std::string text = m.Entry(entry);
    const std::size_t path = text.find('|');
    return text.substr(0, text.find('|', path + 1));
  }
};

INSTANTIATE_TEST_SUITE_P(
    Machines, DurabilityTest,
    ::testing::Values(Platform{RegistryFlavour::Nt, SystemFixture::Nt, "SYSTEM"},
                      Platform{RegistryFlavour::Win9x, SystemFixture::Win9x, ""}),
    [](const auto& info) { return std::string(FlavourName(info.param.flavour)); });

// A failed write-back or flush keeps its entry, counted; the other entries
// are restored; the next restore puts the kept one back.
TEST_P(DurabilityTest, AFailedWriteBackOrFlushKeepsTheEntryForTheNextRestore) {
  for (RegCall failing : {RegCall::SetValueEx, RegCall::FlushKey}) {
    SCOPED_TRACE(failing == RegCall::SetValueEx ? "write-back fails" : "flush fails");
    JournalRig m(GetParam().flavour, GetParam().fixture);
    const std::string before = m.System();
    std::uint32_t count = 0;
    ASSERT_TRUE(m.journal.ApplySettings(&count));
    const std::string setting = Setting(m, "  3");
    const std::string path = setting.substr(0, setting.find('|'));
    const std::string kept = m.Entry("  3");
    m.reg.FailOnPath(failing, kHkeyLocalMachine, path, err::kAccessDenied);
    m.journal.RestoreSettings(&count);
    // Every entry whose key is that one stays; the rest are gone.
    ASSERT_FALSE(m.Entries().empty());
    EXPECT_EQ(count, m.Entries().size());
    bool thirdKept = false;
    for (const std::string& entry : m.Entries()) {
      EXPECT_EQ(Setting(m, entry).substr(0, path.size()), path);
      thirdKept |= m.Entry(entry) == kept;
    }
    EXPECT_TRUE(thirdKept);
    m.reg.ClearFaults();
    m.reg.DropAllHandles();
    m.journal.RestoreSettings(&count);
    EXPECT_EQ(count, 0u);
    EXPECT_TRUE(m.Entries().empty());
    EXPECT_EQ(m.System(), before);
  }
}

// A cut after every write of the change. The system wrote its own hive just
// before the power went, the user's hive it did not: only what the program
// flushed of the journal is there after the restart.
TEST_P(DurabilityTest, APowerCutDuringTheChangeNeverLeavesAChangedSettingWithoutItsEntry) {
  // Cut 0 never cuts: that run counts the writes.
  std::size_t steps = 0;
  for (std::size_t cut = 0; cut == 0 || cut <= steps; ++cut) {
    SCOPED_TRACE("cut at write " + std::to_string(cut));
    JournalRig m(GetParam().flavour, GetParam().fixture);
    const std::string before = m.System();
    m.reg.SetLazyFlush(true);
    sim::PowerLine line;
    sim::CuttableRegistry cuttable(m.reg, line);
    Profile profile(cuttable, kAppName);
    SettingsJournal journal(cuttable, profile, IsNt());
    line.CutAt(cut);
    std::uint32_t count = 0;
    (void)journal.ApplySettings(&count);
    if (cut == 0) steps = line.Steps();
    m.reg.LazyWrite(kHkeyLocalMachine, GetParam().systemHive);
    m.reg.PowerCut();
    count = static_cast<std::uint32_t>(m.Entries().size());
    m.journal.RestoreSettings(&count);
    ASSERT_EQ(m.System(), before);
  }
  EXPECT_GT(steps, 8u);
}

// A cut after every write of the restore, after a clean restart wrote the
// changed settings and the journal. The system wrote the user's hive (with
// the deleted entries) just before the power went, its own hive it did not.
TEST_P(DurabilityTest, APowerCutDuringTheRestoreNeverDeletesAnEntryBeforeItsValueIsOnDisk) {
  std::size_t steps = 0;
  for (std::size_t cut = 0; cut == 0 || cut <= steps; ++cut) {
    SCOPED_TRACE("cut at write " + std::to_string(cut));
    JournalRig m(GetParam().flavour, GetParam().fixture);
    const std::string before = m.System();
    m.reg.SetLazyFlush(true);
    std::uint32_t count = 0;
    ASSERT_TRUE(m.journal.ApplySettings(&count));
    m.reg.FlushAll();
    m.reg.DropAllHandles();
    sim::PowerLine line;
    sim::CuttableRegistry cuttable(m.reg, line);
    Profile profile(cuttable, kAppName);
    SettingsJournal journal(cuttable, profile, IsNt());
    line.CutAt(cut);
    std::uint32_t cutCount = count;
    journal.RestoreSettings(&cutCount);
    if (cut == 0) steps = line.Steps();
    m.reg.LazyWrite(kHkeyCurrentUser);
    m.reg.PowerCut();
    count = static_cast<std::uint32_t>(m.Entries().size());
    m.journal.RestoreSettings(&count);
    ASSERT_EQ(m.System(), before);
    EXPECT_TRUE(m.Entries().empty());
  }
  EXPECT_GE(steps, 8u);
}

}  // namespace
}  // namespace fwu::test

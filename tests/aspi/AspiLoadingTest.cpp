// Loading of the ASPI layer: which system gets it, from where, the one
// message a failed load shows in either language, and what an unloaded
// transport answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "drive/CommandStatus.h"
#include "drive/TransportPeek.h"
#include "tests/aspi/AspiFixture.h"
#include "app/AspiMessages.h"

namespace fwu::test {
namespace {

using LoadingTest = AspiFixture;

// The layer beside the program comes first, then the one in the system
// folder; each by its full path, never by a bare name that the current
// folder or the search path would resolve.
TEST(LoadingOrderTest, TheProgramsFolderThenTheSystemFolder) {
  struct Case {
    const char* name;
    std::string modulePath;  // empty: the module's name cannot be read
    int codePage;
    std::string systemDirectory;  // empty: it cannot be read
    std::string layerAt;          // where the layer is
    std::vector<std::string> tried;
    bool loaded;
  };
  const std::string sys = "C:\\WINDOWS\\SYSTEM";
  // ソ is 83h 5Ch in code page 932: its second byte is a backslash.
  const std::string so = "\x83\x5C";
  const Case cases[] = {
      {"in the system folder only", "C:\\TOOLS\\QK4410UPD.exe", 1252, sys,
       sys + "\\wnaspi32.dll",
       {"C:\\TOOLS\\wnaspi32.dll", sys + "\\wnaspi32.dll"}, true},
      {"beside the program", "C:\\TOOLS\\QK4410UPD.exe", 1252, sys, "C:\\TOOLS\\wnaspi32.dll",
       {"C:\\TOOLS\\wnaspi32.dll"}, true},
      {"beside the program in a folder with a blank",
       "C:\\Program Files\\Vantrix\\QK4410UPD.exe", 1252, sys,
       "C:\\Program Files\\Vantrix\\wnaspi32.dll",
       {"C:\\Program Files\\Vantrix\\wnaspi32.dll"}, true},
      {"a program at a drive root", "A:\\QK4410UPD.exe", 1252, sys, "A:\\wnaspi32.dll",
       {"A:\\wnaspi32.dll"}, true},
      {"code page 932: a backslash byte inside a character is no separator",
       "C:\\" + so + "QK.exe", 932, sys, "C:\\wnaspi32.dll", {"C:\\wnaspi32.dll"}, true},
      {"code page 932: a folder ending in such a character",
       "C:\\" + so + "\\QK.exe", 932, sys, "C:\\" + so + "\\wnaspi32.dll",
       {"C:\\" + so + "\\wnaspi32.dll"}, true},
      {"no module name: the system folder alone", "", 1252, sys, sys + "\\wnaspi32.dll",
       {sys + "\\wnaspi32.dll"}, true},
      {"no system folder: beside the program alone", "C:\\TOOLS\\QK4410UPD.exe", 1252, "",
       "C:\\TOOLS\\wnaspi32.dll", {"C:\\TOOLS\\wnaspi32.dll"}, true},
      {"in neither", "C:\\TOOLS\\QK4410UPD.exe", 1252, sys, "D:\\WORK\\wnaspi32.dll",
       {"C:\\TOOLS\\wnaspi32.dll", sys + "\\wnaspi32.dll"}, false},
      {"neither folder can be read", "", 1252, "", "wnaspi32.dll", {}, false},
      {"a system folder at a drive root gets no doubled separator", "", 1252, "D:\\",
       "D:\\wnaspi32.dll", {"D:\\wnaspi32.dll"}, true},
      {"folders longer than any path buffer", "C:\\" + std::string(300, 'x') + "\\QK.exe", 1252,
       std::string(300, 'x'), "wnaspi32.dll", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::FakeAspiApi layer;
    layer.systemDirectory = c.systemDirectory;
    layer.systemDirectoryFails = c.systemDirectory.empty();
    layer.libraryPath = c.layerAt;
    sim::ScriptedSystem sys98;
    sys98.version = sim::ScriptedSystem::Windows98();
    sys98.codePage = c.codePage;
    sys98.modulePath = c.modulePath;
    sys98.moduleNameFails = c.modulePath.empty();
    AspiMessages messages(sys98);
    AspiTransport transport(layer, sys98, messages);
    EXPECT_EQ(TransportPeek::Initialised(transport), c.loaded);
    EXPECT_EQ(layer.loadedPaths, c.tried);
    EXPECT_EQ(sys98.messageBoxes.size(), c.loaded ? 0u : 1u);
  }
}

TEST_F(LoadingTest, ALoadedLayerAnswersTheSupportQueryOnce) {
  AspiTransport& transport = Start();
  EXPECT_TRUE(TransportPeek::Initialised(transport));
  EXPECT_EQ(aspi.supportInfoCalls, 1);
  EXPECT_EQ(TransportPeek::HostAdapterCount(transport), 1);
  EXPECT_TRUE(system.messageBoxes.empty());
}

TEST_F(LoadingTest, NtFamilyLoadsNothingShowsNothingAndRefusesEveryCommand) {
  system.version = sim::ScriptedSystem::WindowsXp();
  AspiTransport& transport = Start();
  EXPECT_FALSE(TransportPeek::Initialised(transport));
  EXPECT_TRUE(aspi.loadedPaths.empty());
  EXPECT_TRUE(system.messageBoxes.empty());
  EXPECT_TRUE(bus->ScanDevices().empty());

  std::uint8_t buffer[64] = {};
  std::uint8_t cdb6[6] = {0x12, 0, 0, 0, 0x24, 0};
  std::uint8_t cdb10[10] = {0x28};
  std::uint8_t cdb12[12] = {0xA8};
  const CommandOutcome results[] = {
      bus->TestUnitReady(),
      bus->Inquiry(buffer, 0x24),
      bus->StartStopUnit(0, 0, 1),
      bus->ReceiveDiagnosticResults(buffer, 16),
      bus->SendDiagnostic(0, buffer, 8),
      bus->PreventAllowMediumRemoval(1),
      bus->Read10(buffer, sizeof buffer, 16, 1, 0, 0),
      bus->ExecuteCdb6(cdb6, 0, buffer, 0x24),
      bus->ExecuteCdb10(cdb10, 0, buffer, sizeof buffer),
      bus->ExecuteCdb12(cdb12, 0),
  };
  for (const CommandOutcome& result : results) EXPECT_EQ(result.status, status::kTransportNotReady);
  EXPECT_TRUE(aspi.executes.empty());
  EXPECT_EQ(results[0].errorText, "Test Unit Ready Status : Faild Initailize.");
  // The raw execution names the last built-in command.
  EXPECT_EQ(results[9].errorText, "Read(Group1)(10)(1) Status : Faild Initailize.");
  EXPECT_TRUE(system.messageBoxes.empty());
}

// One way to break the layer and how far the load gets with it. breakLayer is a plain function
// pointer, so the lambdas given for it cannot capture anything. sendCommandAsked is true only
// where the support information was good and the load went on to look up the command entry.
struct LoadFailure {
  const char* name;
  void (*breakLayer)(sim::FakeAspiApi&);
  bool sendCommandAsked;
};

class LoadFailureTest : public AspiFixture, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(LoadFailureTest, ShowsOneMessageAndLeavesTheTransportUnloaded) {
  GetParam().breakLayer(aspi);
  AspiTransport& transport = Start();
  EXPECT_FALSE(TransportPeek::Initialised(transport));
  ASSERT_EQ(system.messageBoxes.size(), 1u);
  EXPECT_EQ(system.messageBoxes[0].text, "ASPI Initialize Fail!");
  EXPECT_EQ(system.messageBoxes[0].caption, "Firmware Update Utility");
  EXPECT_EQ(system.messageBoxes[0].style, mb::kOk);
  const bool asked = std::find(aspi.entryPointsAsked.begin(), aspi.entryPointsAsked.end(),
                               std::string(kSendCommandEntry)) != aspi.entryPointsAsked.end();
  EXPECT_EQ(asked, GetParam().sendCommandAsked);

  EXPECT_TRUE(bus->ScanDevices().empty());
  EXPECT_EQ(bus->TestUnitReady().status, status::kTransportNotReady);
  EXPECT_TRUE(aspi.executes.empty());
  EXPECT_TRUE(aspi.hostAdapterInquiries.empty());
  EXPECT_EQ(system.messageBoxes.size(), 1u);
}

// The row's name becomes part of the test's name, so it may hold only letters, digits and
// underscores, without spaces.
INSTANTIATE_TEST_SUITE_P(
    Aspi, LoadFailureTest,
    ::testing::Values(
        LoadFailure{"LibraryMissing", [](sim::FakeAspiApi& a) { a.libraryPresent = false; }, false},
        LoadFailure{"NoSupportInfo", [](sim::FakeAspiApi& a) { a.hasSupportInfo = false; }, false},
        LoadFailure{"NoAdapters", [](sim::FakeAspiApi& a) { a.supportStatus = 0xE8; }, false},
        LoadFailure{"NoSendCommand", [](sim::FakeAspiApi& a) { a.hasSendCommand = false; }, true}),
    [](const ::testing::TestParamInfo<LoadFailure>& info) { return info.param.name; });

// The support call reports failure and three adapters at once. The count must not be taken from a
// failed answer.
TEST_F(LoadingTest, NoAdaptersKeepsTheCountAtZero) {
  aspi.supportStatus = 0xE8;
  aspi.reportedAdapterCount = 3;
  EXPECT_EQ(TransportPeek::HostAdapterCount(Start()), 0);
}

TEST_F(LoadingTest, MessagesFollowTheCodePage) {
  struct Case {
    const char* name;
    bool versionFails;
    int codePage;
    const char* text;
  };
  const Case cases[] = {
      {"version, English", true, 1252, "Cannot get operationg system information."},
      {"version, Japanese", true, 932, "オペレーティングシステムの情報を取得できません。"},
      {"layer, English", false, 1252, "ASPI Initialize Fail!"},
      {"layer, Japanese", false, 932, "ASPI初期化に失敗しました。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::FakeAspiApi layer;
    layer.libraryPresent = false;
    sim::ScriptedSystem sys;
    sys.version = sim::ScriptedSystem::Windows98();
    sys.versionFails = c.versionFails;
    sys.codePage = c.codePage;
    AspiMessages messages(sys);
    AspiTransport transport(layer, sys, messages);
    EXPECT_FALSE(TransportPeek::Initialised(transport));
    ASSERT_EQ(sys.messageBoxes.size(), 1u);
    EXPECT_EQ(sys.messageBoxes[0].text, c.text);
    EXPECT_EQ(sys.messageBoxes[0].caption, "Firmware Update Utility");
    // Without a version the layer is not even looked for.
    EXPECT_EQ(layer.loadedPaths.empty(), c.versionFails);
  }
}

TEST_F(LoadingTest, JapaneseMessageIsCodePage932Bytes) {
  aspi.libraryPresent = false;
  system.codePage = 932;
  Start();
  ASSERT_EQ(system.messageBoxes.size(), 1u);
  const std::string& text = system.messageBoxes[0].text;
  // "ASPI" then 初 (8F 89) and 期 (8A FA); ends with 。 (81 42).
  const unsigned char start[] = {'A', 'S', 'P', 'I', 0x8F, 0x89, 0x8A, 0xFA};
  // Four ASCII bytes plus eleven characters of two bytes each make 26. The same text in UTF-8
  // would take 37 bytes, so the size alone already tells the encodings apart.
  ASSERT_EQ(text.size(), 26u);
  EXPECT_EQ(std::memcmp(text.data(), start, sizeof start), 0);
  EXPECT_EQ(static_cast<unsigned char>(text[24]), 0x81);
  EXPECT_EQ(static_cast<unsigned char>(text[25]), 0x42);
}

TEST_F(LoadingTest, DestructionUnloadsWhatWasLoaded) {
  struct Case {
    const char* name;
    void (*setUp)(sim::FakeAspiApi&, sim::ScriptedSystem&);
    int freed;
  };
  const Case cases[] = {
      {"loaded", [](sim::FakeAspiApi&, sim::ScriptedSystem&) {}, 1},
      {"loaded without the command entry",
       [](sim::FakeAspiApi& a, sim::ScriptedSystem&) { a.hasSendCommand = false; }, 1},
      {"library missing",
       [](sim::FakeAspiApi& a, sim::ScriptedSystem&) { a.libraryPresent = false; }, 0},
      {"NT family",
       [](sim::FakeAspiApi&, sim::ScriptedSystem& s) { s.version = sim::ScriptedSystem::Windows2000(); },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::FakeAspiApi layer;
    sim::ScriptedSystem sys;
    sys.version = sim::ScriptedSystem::Windows98();
    c.setUp(layer, sys);
    { AspiMessages messages(sys);
      AspiTransport transport(layer, sys, messages); }
    EXPECT_EQ(layer.librariesFreed, c.freed);
    EXPECT_TRUE(layer.violations.empty());
  }
}

}  // namespace
}  // namespace fwu::test

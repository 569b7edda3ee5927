// The settings of the test-only ASPI layer: which values each key takes,
// that a bad value changes nothing, the file form, and the Unix path form
// that the Wine scenarios pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sim/AspiLayerConfig.h"

namespace fwu::test {
namespace {

using sim::AspiLayerConfig;

// Calls ApplySetting, ApplyConfigText and WindowsPath directly, with no transport and no fake
// layer. ApplySetting takes one key with its value as text and tells by its result whether it took
// them; ApplyConfigText works through a whole text of key=value lines and is judged here by the
// fields it leaves. Tests build their own AspiLayerConfig, so no setting carries over from one to
// the next.
TEST(AspiLayerConfigTest, SettingsAcceptTheirValuesAndRefuseOthers) {
  struct Case {
    const char* key;
    const char* value;
    bool accepted;
  };
  const Case cases[] = {
      {"revision", "1A14", true}, {"revision", "1A1", false}, {"revision", "1A145", false},
      {"tag", "pm", true},        {"tag", "p", false},         {"level", "0x20", true},
      {"level", "256", false},    {"level", "", false},        {"attentions", "3", true},
      {"attentions", "-1", false}, {"adapters", "0", false},   {"adapters", "8", true},
      {"scsiid", "8", false},     {"target", "1:0", true},     {"target", "1", false},
      {"target", "1:8", false},   {"target", ":0", false},     {"support", "E8", true},
      {"support", "1FF", false},  {"pending", "never", true},  {"pending", "250", true},
      {"pending", "soon", false}, {"failpage", "C0:03", true}, {"failpage", "C0", false},
      {"failpage", "C0:3G", false}, {"state", "", false},      {"colour", "red", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.key) + "=" + c.value);
    AspiLayerConfig config;
    const AspiLayerConfig before = config;
    EXPECT_EQ(sim::ApplySetting(&config, c.key, c.value), c.accepted);
    // The byte comparison covers the whole struct without naming fields, so a half-applied value
    // shows too: "1:8" has a good adapter number but must not store it once the target is refused.
    if (!c.accepted) {
      EXPECT_EQ(std::memcmp(&config, &before, sizeof config), 0);
    }
  }
}

// "2:5" splits at the colon into adapter 2 and target 5. "E8" and "C0:03" are read as hexadecimal
// without a prefix, and "never" becomes the marker kPendingNever instead of a time.
TEST(AspiLayerConfigTest, ValuesLandInTheirFields) {
  AspiLayerConfig config;
  ASSERT_TRUE(sim::ApplySetting(&config, "target", "2:5"));
  ASSERT_TRUE(sim::ApplySetting(&config, "failpage", "C0:03"));
  ASSERT_TRUE(sim::ApplySetting(&config, "pending", "never"));
  ASSERT_TRUE(sim::ApplySetting(&config, "support", "E8"));
  EXPECT_EQ(config.hostAdapter, 2);
  EXPECT_EQ(config.target, 5);
  EXPECT_TRUE(config.failPage);
  EXPECT_EQ(config.failFunction, 0xC0);
  EXPECT_EQ(config.failArgument, 0x03);
  EXPECT_EQ(config.pendingMs, sim::kPendingNever);
  EXPECT_EQ(config.supportStatus, 0xE8);
}

TEST(AspiLayerConfigTest, PathsLongerThanTheirFieldAreRefused) {
  AspiLayerConfig config;
  // The capacity counts the closing NUL, so capacity - 1 characters is the longest path that fits.
  const std::string longest(sim::kPathCapacity - 1, 'p');
  EXPECT_TRUE(sim::ApplySetting(&config, "log", longest.c_str()));
  EXPECT_EQ(std::strlen(config.logPath), longest.size());
  const std::string tooLong(sim::kPathCapacity, 'p');
  EXPECT_FALSE(sim::ApplySetting(&config, "state", tooLong.c_str()));
  // A refused path leaves the field empty, not cut short.
  EXPECT_EQ(config.statePath[0], '\0');
}

TEST(AspiLayerConfigTest, FileTextSkipsCommentsBlanksAndBadLines) {
  const std::string text =
      "# a fresh drive with old firmware\r\n"
      "revision=1A10\r\n"
      "\n"
      "level=nonsense\n"
      "no equals sign\n"
      "attentions=2   \n"
      "pending=40";  // no line end at the end of the file
  AspiLayerConfig config;
  // The length is passed along, and the last line must count although the text stops right after
  // "pending=40".
  sim::ApplyConfigText(&config, text.data(), static_cast<std::uint32_t>(text.size()));
  EXPECT_STREQ(config.revision, "1A10");
  // The bad line is passed over, so level keeps its initial -1 and the lines after it still apply.
  EXPECT_EQ(config.level, -1);
  EXPECT_EQ(config.attentions, 2);
  EXPECT_EQ(config.pendingMs, 40);
}

TEST(AspiLayerConfigTest, UnixPathsGoThroughWinesZDrive) {
  struct Case {
    const char* given;
    const char* expected;
  };
  const Case cases[] = {
      {"/tmp/run/state.bin", "Z:\\tmp\\run\\state.bin"},
      {"C:\\vdrive\\state.bin", "C:\\vdrive\\state.bin"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    char out[sim::kPathCapacity];
    ASSERT_TRUE(sim::WindowsPath(c.given, out, sizeof out));
    EXPECT_STREQ(out, c.expected);
  }
  // The 11 characters become 13 with "Z:" in front, plus the NUL, which 8 bytes cannot hold.
  char small[8];
  EXPECT_FALSE(sim::WindowsPath("/tmp/abcdef", small, sizeof small));
}

}  // namespace
}  // namespace fwu::test

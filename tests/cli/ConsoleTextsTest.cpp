// The console's texts: every one against the bytes the program wrote before,
// the verdicts against the version check's own status texts (code page 932
// bytes there, UTF-8 here); and Fill fills in order.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "cli/ConsoleTexts.h"
#include "sim/TextFixture.h"
#include "update/DriveCheck.h"

namespace fwu::cli {
namespace {

// Turns code page 932 bytes into UTF-8 through iconv, so that the status texts can be compared
// with the console's own. A failure comes back as a text in parentheses, so the caller's
// comparison shows the cause in its failure message.
std::string FromCodePage932(const char* bytes) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "(no CP932 converter)";
  std::string in = bytes;
  // A character of code page 932 takes one or two bytes and at most three in UTF-8, so three times
  // the input is room enough: two kanji are 4 bytes in and 6 out of 13. The extra byte keeps the
  // buffer from being empty for an empty input.
  std::string out(in.size() * 3 + 1, '\0');
  // iconv moves both pointers and counts both sizes down as it goes, so it gets copies and the
  // strings themselves stay where they are.
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size();
  std::size_t room = out.size();
  const std::size_t converted = iconv(converter, &from, &left, &to, &room);
  // Closed before the result is looked at, so that the failing way out gives the converter back
  // too.
  iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1)) return "(not code page 932)";
  // room is now what iconv left unused: of 13 bytes with 7 left, 6 are the text, and the zero
  // bytes after it must go or the comparison would fail on length.
  out.resize(out.size() - room);
  return out;
}

TEST(ConsoleTexts, VerdictsAreTheVersionChecksStatusTexts) {
  struct Case {
    DriveVerdict verdict;
    const Text& text;
  };
  const Case cases[] = {
      {DriveVerdict::NotSupported, kVerdictNotSupported},
      {DriveVerdict::FirmwareNotSupported, kVerdictFirmwareNotSupported},
      {DriveVerdict::UpdateNotNeeded, kVerdictCurrent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.english);
    EXPECT_EQ(c.text.english, std::string(VerdictText(c.verdict, false)));
    EXPECT_EQ(c.text.japanese, FromCodePage932(VerdictText(c.verdict, true)));
  }
}

// Every text of the console's table, byte for byte, against what the program
// wrote before the shared texts moved to the update layer's tables
// (tests/texts/console-texts.txt).
TEST(ConsoleTexts, EveryTextIsTheByteSequenceTheProgramWroteBefore) {
  const struct {
    const char* name;
    const Text& text;
  } table[] = {
      {"kUsage", kUsage},
      {"kVersionLine", kVersionLine},
      {"kUsageError", kUsageError},
      {"kVerdictNotSupported", kVerdictNotSupported},
      {"kVerdictFirmwareNotSupported", kVerdictFirmwareNotSupported},
      {"kVerdictCurrent", kVerdictCurrent},
      {"kVerdictUpdateAvailable", kVerdictUpdateAvailable},
      {"kVerdictNoAccess", kVerdictNoAccess},
      {"kVerdictNoAnswer", kVerdictNoAnswer},
      {"kListHeader", kListHeader},
      {"kNoOpticalDrive", kNoOpticalDrive},
      {"kNoDriveOfModel", kNoDriveOfModel},
      {"kNoSuchDevice", kNoSuchDevice},
      {"kNotOpticalDrive", kNotOpticalDrive},
      {"kOtherModel", kOtherModel},
      {"kDriveChanged", kDriveChanged},
      {"kCannotOpen", kCannotOpen},
      {"kGroupHint", kGroupHint},
      {"kRootHint", kRootHint},
      {"kNoGenericNode", kNoGenericNode},
      {"kCommandRefused", kCommandRefused},
      {"kDriveNoAnswer", kDriveNoAnswer},
      {"kCheckUpdate", kCheckUpdate},
      {"kCheckCurrent", kCheckCurrent},
      {"kCheckFirmwareNotSupported", kCheckFirmwareNotSupported},
      {"kCheckNotSupported", kCheckNotSupported},
      {"kTermsAccepted", kTermsAccepted},
      {"kPackageDamaged", kPackageDamaged},
      {"kLogFailed", kLogFailed},
      {"kPowerBattery", kPowerBattery},
      {"kPowerMains", kPowerMains},
      {"kPowerNoBattery", kPowerNoBattery},
      {"kPowerNoSupplies", kPowerNoSupplies},
      {"kLockHeld", kLockHeld},
      {"kLockBusy", kLockBusy},
      {"kLockFailed", kLockFailed},
      {"kTransferLimit", kTransferLimit},
      {"kDiscPresent", kDiscPresent},
      {"kBlockNodeBusy", kBlockNodeBusy},
      {"kGenericNodeBusy", kGenericNodeBusy},
      {"kTerms", kTerms},
      {"kWarning", kWarning},
      {"kPrompt", kPrompt},
      {"kNoTerminal", kNoTerminal},
      {"kDeclined", kDeclined},
      {"kNoInhibitor", kNoInhibitor},
      {"kUpdating", kUpdating},
      {"kSignalHeld", kSignalHeld},
      {"kStoppedBySignal", kStoppedBySignal},
      {"kProgressLine", kProgressLine},
      {"kProgressLeft", kProgressLeft},
      {"kUpdateComplete", kUpdateComplete},
      {"kUpdateFailed", kUpdateFailed},
  };
  std::vector<test::NamedText> texts;
  for (const auto& entry : table) {
    // Each row gives two entries, named after the constant and the language, such as kUsage.en and
    // kUsage.ja.
    texts.push_back({std::string(entry.name) + ".en", entry.text.english});
    texts.push_back({std::string(entry.name) + ".ja", entry.text.japanese});
  }
  const auto fixture = test::ReadTextFixture(FWU_SOURCE_DIR "/tests/texts/console-texts.txt");
  ASSERT_FALSE(fixture.empty()) << "the fixture could not be read";
  // Each difference is a failure of its own and none stops the loop, so one run shows all the
  // texts that changed.
  for (const std::string& difference : test::CompareWithFixture(fixture, texts)) {
    ADD_FAILURE() << difference;
  }
}

TEST(ConsoleTexts, FillPutsTheArgumentsInOrderAndLeavesTheRest) {
  EXPECT_EQ(Fill("%s and %s", {"a", "b"}), "a and b");
  // The argument %s goes in for the first mark and 7 for the second; the lone % at the end is no
  // mark and stays.
  EXPECT_EQ(Fill("%s, %s%", {"%s", "7"}), "%s, 7%") << "an argument is never filled again";
  // With too few arguments the marks left over stay as they are; in the next line an argument
  // without a mark is dropped.
  EXPECT_EQ(Fill("%s and %s", {"a"}), "a and %s");
  EXPECT_EQ(Fill("none", {"a"}), "none");
}

}  // namespace
}  // namespace fwu::cli

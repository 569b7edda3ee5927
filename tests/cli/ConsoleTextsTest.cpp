// The console's texts against their other home: the verdicts are the
// version check's own status texts (code page 932 bytes there, UTF-8 here);
// and Fill fills in order.
#include <gtest/gtest.h>
#include <iconv.h>

#include "cli/ConsoleTexts.h"
#include "update/DriveCheck.h"

namespace fwu::cli {
namespace {

// Turns one code page 932 string into UTF-8 so that it can be compared with the console's own
// text. Either failure returns a bracketed English phrase instead of throwing, so the comparison
// fails and prints the reason.
std::string FromCodePage932(const char* bytes) {
  iconv_t converter = iconv_open("UTF-8", "CP932");
  if (converter == reinterpret_cast<iconv_t>(-1)) return "(no CP932 converter)";
  std::string in = bytes;
  // One input byte becomes at most three bytes of UTF-8, as a half-width katakana does; the extra
  // byte keeps the buffer from being empty for an empty text.
  std::string out(in.size() * 3 + 1, '\0');
  char* from = in.data();
  char* to = out.data();
  std::size_t left = in.size();
  std::size_t room = out.size();
  const std::size_t converted = iconv(converter, &from, &left, &to, &room);
  iconv_close(converter);
  if (converted == static_cast<std::size_t>(-1)) return "(not code page 932)";
  // iconv counts room down as it writes, so size minus room is the number of bytes produced; the
  // padding zeros behind them must go or the comparison fails.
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

TEST(ConsoleTexts, FillPutsTheArgumentsInOrderAndLeavesTheRest) {
  EXPECT_EQ(Fill("%s and %s", {"a", "b"}), "a and b");
  EXPECT_EQ(Fill("%s, %s%", {"%s", "7"}), "%s, 7%") << "an argument is never filled again";
  EXPECT_EQ(Fill("%s and %s", {"a"}), "a and %s");
  EXPECT_EQ(Fill("none", {"a"}), "none");
}

}  // namespace
}  // namespace fwu::cli

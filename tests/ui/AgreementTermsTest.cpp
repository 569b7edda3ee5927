// The agreement's terms in both languages: the model named where it belongs,
// the two added conditions in their place, CR LF line ends, the length limit,
// and the title.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/presenter/AgreementTerms.h"
#include "ui/presenter/UiTexts.h"

namespace fwu::ui {
namespace {

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// Lines without their CR LF; fails the test on a bare CR or LF.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') {
      ADD_FAILURE() << "bare LF at " << i;
    } else if (text[i] == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n') ADD_FAILURE() << "bare CR at " << i;
      lines.push_back(text.substr(start, i - start));
      start = i + 2;
      ++i;
    }
  }
  if (start != text.size()) ADD_FAILURE() << "the last line has no CR LF";
  return lines;
}

TEST(AgreementTermsTest, BothLanguagesStayBelowTheLimitAndEndEveryLineWithCrLf) {
  for (bool japanese : {false, true}) {
    SCOPED_TRACE(japanese ? "Japanese" : "English");
    const std::string terms = ComposeTerms(japanese);
    // Bytes: the limit holds for the code page 932 form, which is what the
    // edit control of a Windows 9x system counts.
    EXPECT_LT(terms.size(), kTermsLimit);
    EXPECT_EQ(terms.find("%s"), std::string::npos);
    EXPECT_FALSE(Lines(terms).empty());
  }
}

TEST(AgreementTermsTest, EnglishNamesTheModelTwiceAndPutsTheAddedConditionsBeforeTheInstructions) {
  const std::string terms = ComposeTerms(false);
  EXPECT_EQ(Occurrences(terms, "OPTIC-RW QK-4410"), 2);
  EXPECT_EQ(terms.front(), ' ');
  const std::vector<std::string> lines = Lines(terms);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[0],
            " Please read this instruction carefully before using this program.  If you accept "
            "them, click \"Agree\" button to proceed.");
  EXPECT_EQ(lines[1], "");
  EXPECT_EQ(lines[2].substr(0, 3), "3) ");
  EXPECT_NE(lines[2].find("all rights are reserved"), std::string::npos);
  EXPECT_NE(lines[2].find("reverse engineer"), std::string::npos);
  EXPECT_EQ(lines[3].substr(0, 3), "4) ");
  EXPECT_NE(lines[3].find("no liability"), std::string::npos);
  EXPECT_EQ(lines[4], "");
  EXPECT_EQ(lines[5], "[Instructions]");
  EXPECT_EQ(lines[6],
            "1) This program is for use only with the \"OPTIC-RW QK-4410\".  It cannot be used "
            "with any other model.");
  EXPECT_EQ(lines[10], "5) Verify that no media is installed in the \"OPTIC-RW QK-4410\".");
  EXPECT_EQ(lines[12], "7) This program may be unable to update some previous versions of firmware.");
  EXPECT_EQ(lines[13], "");
  EXPECT_EQ(lines[14].substr(0, 12), "  Windows is");
  // The trademark line is the last, with its own CR LF and no empty line after it.
  EXPECT_EQ(terms.substr(terms.size() - 12), "countries.\r\n");
}

TEST(AgreementTermsTest, JapaneseNamesTheModelOnceAndEndsWithAnEmptyLine) {
  const std::string terms = ComposeTerms(true);
  EXPECT_EQ(Occurrences(terms, "OPTIC-RW QK-4410"), 1);
  const std::vector<std::string> lines = Lines(terms);
  ASSERT_EQ(lines.size(), 15u);
  EXPECT_EQ(lines[1].substr(0, 3), "3) ");
  EXPECT_NE(lines[1].find("著作権"), std::string::npos);
  EXPECT_EQ(lines[2].substr(0, 3), "4) ");
  EXPECT_NE(lines[2].find("責任"), std::string::npos);
  EXPECT_EQ(lines[3], "");
  EXPECT_EQ(lines[4], "[注意事項]");
  EXPECT_EQ(lines[5], "1) 本プログラムは\"OPTIC-RW QK-4410\" 専用です。他のモデルではご使用になれません。");
  EXPECT_EQ(lines[12], "");
  EXPECT_EQ(lines[13].substr(0, 9), "  Windows");
  EXPECT_EQ(lines[14], "");
  EXPECT_EQ(terms.substr(terms.size() - 4), "\r\n\r\n");
  // Code page 932: 注 is 92 8D.
  EXPECT_EQ(static_cast<unsigned char>(lines[4][1]), 0x92);
  EXPECT_EQ(static_cast<unsigned char>(lines[4][2]), 0x8D);
}

TEST(AgreementTermsTest, TheTitleIsTheFixedPrefixWithTwoBlanksAndTheModelName) {
  EXPECT_EQ(AgreementTitle("OPTIC-RW QK-4410"), "Firmware Update Utility For  OPTIC-RW QK-4410");
  EXPECT_EQ(AgreementTitle(""), "Firmware Update Utility For  ");
}

TEST(AgreementTermsTest, TheJapaneseCaptionsAreCodePage932) {
  // 合 (8D 87) 意 (88 D3) す (82 B7) る (82 E9).
  const unsigned char agree[] = {0x8D, 0x87, 0x88, 0xD3, 0x82, 0xB7, 0x82, 0xE9};
  ASSERT_EQ(sizeof kAgreeCaptionJapanese - 1, sizeof agree);
  for (std::size_t i = 0; i < sizeof agree; ++i) {
    EXPECT_EQ(static_cast<unsigned char>(kAgreeCaptionJapanese[i]), agree[i]) << i;
  }
  EXPECT_EQ(std::string(kDeclineCaptionJapanese), "合意しない");
}

}  // namespace
}  // namespace fwu::ui

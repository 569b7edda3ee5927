// The agreement's terms in both languages: every line of both templates, the
// model named where it belongs, CR LF line ends, the length limit, and the
// title.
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

// Every line of the composed terms against its text here, so that no line of
// either template can change unseen.
void ExpectLines(const std::string& terms, const std::vector<std::string>& expected) {
  const std::vector<std::string> lines = Lines(terms);
  ASSERT_EQ(lines.size(), expected.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i], expected[i]) << "line " << i;
  }
}

TEST(AgreementTermsTest, EnglishNamesTheModelTwiceAndPutsTheAddedConditionsBeforeTheInstructions) {
  const std::string terms = ComposeTerms(false);
  EXPECT_EQ(Occurrences(terms, "OPTIC-RW QK-4410"), 2);
  ExpectLines(terms, {
      " Please read this instruction carefully before using this program.  If you accept them, "
      "click \"Agree\" button to proceed.",
      "",
      "3) This program is copyrighted by VANTRIX and all rights are reserved. You may not "
      "reverse engineer, modify or redistribute this program without the written permission "
      "of VANTRIX.",
      "4) VANTRIX accepts no liability for any damage arising from this program or its use, "
      "including damage to your computer or drive caused by using this program in any way "
      "other than the instructions below describe.",
      "",
      "[Instructions]",
      "1) This program is for use only with the \"OPTIC-RW QK-4410\".  It cannot be used with "
      "any other model.",
      "2) This program can be run under Windows(R) 98 Second Edition, Windows(R) Millennium "
      "Edition, Windows(R) 2000, Windows(R) XP.",
      "3) Using under Windows(R) 2000 or Windows(R) XP, please log on used \"Administrator "
      "Group user\", then you run this program.",
      "4) Please close all other applications before starting firmware update.",
      "5) Verify that no media is installed in the \"OPTIC-RW QK-4410\".",
      "6) Do not turn off the power supply or reset the system while updating the firmware.",
      "7) This program may be unable to update some previous versions of firmware.",
      "",
      "  Windows is registered trademark of Microsoft Corporation in the United States and/or "
      "other countries.",
  });
  // The trademark line is the last, with its own CR LF and no empty line after it.
  EXPECT_EQ(terms.substr(terms.size() - 12), "countries.\r\n");
}

TEST(AgreementTermsTest, JapaneseNamesTheModelOnceAndEndsWithAnEmptyLine) {
  const std::string terms = ComposeTerms(true);
  EXPECT_EQ(Occurrences(terms, "OPTIC-RW QK-4410"), 1);
  ExpectLines(terms, {
      "本プログラムをご使用になる前に、必ず注意事項をお読み下さい。本プログラムは以下の条件に合意"
      "頂ける場合にのみご利用頂くことができます。以下の条件に合意頂ける場合には\"合意する\"をクリ"
      "ックしてご利用下さい。",
      "3) 本プログラムの著作権はVANTRIX に帰属し、全ての権利を留保します。許可なく本プログラムを"
      "解析、改変または再配布することはできません。",
      "4) 本プログラムまたはその使用により生じたいかなる損害についても、VANTRIX は一切の責任を負"
      "いません。以下の注意事項に従わない使用によるコンピュータ及びドライブの損傷についても同様で"
      "す。",
      "",
      "[注意事項]",
      "1) 本プログラムは\"OPTIC-RW QK-4410\" 専用です。他のモデルではご使用になれません。",
      "2) 本プログラムはWindows (R) 98 Second Edition 、Windows (R) Millennium Edition 、"
      "Windows (R) 2000 、Windows (R) XP でお使い下さい。",
      "3) Windows (R) 2000 またはWindows (R) XP でお使いの場合は、\"Administrators グループのユー"
      "ザー\" でログオンし、本プログラムを実行して下さい。",
      "4) ファームウェアアップデート前に他のアプリケーションは全て終了させておいて下さい。",
      "5) ファームウェアアップデート前にドライブからディスクを取り出しておいて下さい。",
      "6) ファームウェアアップデート中はコンピュータ及びドライブの電源を切らないで下さい。",
      "7) 現在のファームウェアのバージョンによっては、本プログラムでアップデートできない場合があ"
      "ります。",
      "",
      "  Windows は、米国Microsoft Corporation の米国及びその他の国における登録商標です。",
      "",
  });
  EXPECT_EQ(terms.substr(terms.size() - 4), "\r\n\r\n");
  // Code page 932: 注 is 92 8D.
  EXPECT_EQ(static_cast<unsigned char>(Lines(terms)[4][1]), 0x92);
  EXPECT_EQ(static_cast<unsigned char>(Lines(terms)[4][2]), 0x8D);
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

// What the Windows program shows, byte for byte: every text of its tables
// against the bytes the program handed to the A functions before the texts
// had their tables (tests/texts/windows-texts.txt), and the conversion of
// the characters that code page 932 maps otherwise than other Shift-JIS
// tables, or whose second byte is a backslash.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/AppTexts.h"
#include "cp932/drive/Messages.texts"
#include "cp932/tests/texts/Characters.texts"
#include "drive/StatusTexts.h"
#include "platform/Text.h"
#include "sim/TextFixture.h"
#include "ui/presenter/AgreementTerms.h"
#include "ui/presenter/Notices.h"
#include "ui/presenter/UiTexts.h"
#include "update/DriveCheck.h"

namespace fwu::test {
namespace {

// Adds one text as two entries, name.en and name.ja, so that each language is compared under a
// name of its own.
void AddBoth(std::vector<NamedText>* texts, const std::string& name, const char* english,
             const char* japanese) {
  texts->push_back({name + ".en", english});
  texts->push_back({name + ".ja", japanese});
}

std::vector<NamedText> WindowsTexts() {
  std::vector<NamedText> texts;
  // The position is the enumerator's value: entry 0 names the text of verdict 0, and so on. The
  // list, its order and the loop bound have to follow the enum together, or a text is compared
  // under another text's name. The two groups below keep the same rule.
  const char* verdicts[] = {"NotSupported", "FirmwareNotSupported", "UpdateNotNeeded",
                            "UpdateNeeded"};
  for (int v = 0; v < 4; ++v) {
    const auto verdict = static_cast<DriveVerdict>(v);
    AddBoth(&texts, std::string("verdict.") + verdicts[v], VerdictText(verdict, false),
            VerdictText(verdict, true));
  }
  const char* messages[] = {"NoVersionInfo",   "UnknownPlatform", "NoPowerStatus",
                            "NoAcPower",       "DifferentUser",   "FirmwareCurrent",
                            "TargetNotFound",  "RebootResumes",   "RebootByHand"};
  for (int m = 0; m < 9; ++m) {
    const auto message = static_cast<AppMessage>(m);
    AddBoth(&texts, std::string("app.") + messages[m], AppMessageText(message, false),
            AppMessageText(message, true));
  }
  const char* loads[] = {"NoVersionInfo", "LayerFailed"};
  for (int m = 0; m < 2; ++m) {
    const auto message = static_cast<AspiLoadMessage>(m);
    AddBoth(&texts, std::string("aspi-load.") + loads[m], AspiLoadMessageText(message, false),
            AspiLoadMessageText(message, true));
  }
  AddBoth(&texts, "drive.OpenFailure", FWU_EN(FWU_GET_HANDLE_ERROR), FWU_JA(FWU_GET_HANDLE_ERROR));
  const struct {
    const char* name;
    const Text& text;
  } ui[] = {
      {"kDriveLabel", ui::kDriveLabel},
      {"kAboutMenu", ui::kAboutMenu},
      {"kStartUpdateCaption", ui::kStartUpdateCaption},
      {"kCloseWindowCaption", ui::kCloseWindowCaption},
      {"kStatusScanComplete", ui::kStatusScanComplete},
      {"kStatusUpdating", ui::kStatusUpdating},
      {"kStatusUpdateComplete", ui::kStatusUpdateComplete},
      {"kStatusUpdateFailed", ui::kStatusUpdateFailed},
      {"kStatusWaitingForWorker", ui::kStatusWaitingForWorker},
      {"kMessageNotSupport", ui::kMessageNotSupport},
      {"kMessageUpdateFailed", ui::kMessageUpdateFailed},
  };
  for (const auto& entry : ui) {
    AddBoth(&texts, std::string("ui.") + entry.name, entry.text.english, entry.text.japanese);
  }
  // The next three are pushed as Japanese alone, so they have no .en partner. The three after them
  // are single strings without a language, and their names carry no ending.
  texts.push_back({"ui.kJapaneseErrorPrefix.ja", ui::kJapaneseErrorPrefix});
  texts.push_back({"ui.kAgreeCaptionJapanese.ja", ui::kAgreeCaptionJapanese});
  texts.push_back({"ui.kDeclineCaptionJapanese.ja", ui::kDeclineCaptionJapanese});
  texts.push_back({"ui.kVersionText", ui::kVersionText});
  texts.push_back({"ui.kUpdateTitleFormat", ui::kUpdateTitleFormat});
  texts.push_back({"ui.kAgreementTitlePrefix", ui::kAgreementTitlePrefix});
  const char* kinds[] = {"Warning", "Reboot", "Start", "End", "Cancel"};
  for (int k = 0; k < 5; ++k) {
    const auto kind = static_cast<NoticeKind>(k);
    AddBoth(&texts, std::string("notice.") + kinds[k], ui::FindNotice(kind, false).text,
            ui::FindNotice(kind, true).text);
  }
  // Both composed strings are temporaries that live until the end of this statement. The entries
  // outlive them, so NamedText has to hold its own copy of the bytes, not the pointer.
  AddBoth(&texts, "terms", ui::ComposeTerms(false).c_str(), ui::ComposeTerms(true).c_str());
  return texts;
}

TEST(WindowsTextBytes, EveryTextIsTheByteSequenceTheProgramShowedBefore) {
  const auto fixture = ReadTextFixture(FWU_SOURCE_DIR "/tests/texts/windows-texts.txt");
  ASSERT_FALSE(fixture.empty()) << "the fixture could not be read";
  // Each difference becomes a failure of its own and the loop goes on, so one run shows them all.
  for (const std::string& difference : CompareWithFixture(fixture, WindowsTexts())) {
    ADD_FAILURE() << difference;
  }
}

// 81 60, for instance, is U+FF5E in code page 932 but U+301C in other Shift-JIS tables, so a
// conversion by one of those fails on the first row. 81 5C, 83 5C and 95 5C end in the byte of a
// backslash.
TEST(WindowsTextBytes, TheConversionKeepsCodePage932sOwnMappingAndTheBackslashBytes) {
  const struct {
    Text text;
    // A literal is split where the next character must stay out of the escape: \xB17 would be read
    // as one hex number. In the row with 83 5C an n follows the backslash byte; taken for an
    // escape, 5C 6E would shrink to the single byte 0A.
    const char* bytes;
  } cases[] = {
      {{FWU_TEST_FULLWIDTH_TILDE}, "\x81\x60"},
      {{FWU_TEST_FULLWIDTH_HYPHEN_MINUS}, "\x81\x7C"},
      {{FWU_TEST_PARALLEL_TO}, "\x81\x61"},
      {{FWU_TEST_FULLWIDTH_CENT}, "\x81\x91"},
      {{FWU_TEST_FULLWIDTH_POUND}, "\x81\x92"},
      {{FWU_TEST_FULLWIDTH_NOT}, "\x81\xCA"},
      {{FWU_TEST_HORIZONTAL_BAR}, "\x81\x5C"},
      {{FWU_TEST_KATAKANA_SO}, "\x83\x5C" "n"},
      {{FWU_TEST_KANJI_HYOU}, "\x95\x5C"},
      {{FWU_TEST_HALFWIDTH_A}, "\xB1" "7"},
      {{FWU_TEST_ELLIPSIS}, "\x81\x63"},
  };
  for (const auto& c : cases) {
    // The english member only labels the row in a failure; the bytes compared are the japanese
    // ones.
    SCOPED_TRACE(c.text.english);
    EXPECT_EQ(std::string(c.text.japanese), std::string(c.bytes));
  }
}

}  // namespace
}  // namespace fwu::test

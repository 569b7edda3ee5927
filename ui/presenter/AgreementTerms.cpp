// The two term templates, put together from the lines of the agreement's own
// table and those both programs share. The model identification in the terms
// is the fixed model text, not the name the caller gives the dialog for its
// title.
#include "ui/presenter/AgreementTerms.h"

#include "cp932/ui/presenter/Agreement.texts"
#include "cp932/update/Terms.texts"
#include "drive/DriveModel.h"
#include "platform/Text.h"
#include "ui/presenter/UiTexts.h"

namespace fwu::ui {
namespace {

// The English terms have a blank line after the introduction, the Japanese
// ones none; the Japanese ones end with one more.
constexpr char kEnglishTemplate[] =
    FWU_EN(FWU_AGREEMENT_INTRO) "\r\n"
    "\r\n"
    FWU_EN(FWU_TERMS_COPYRIGHT) "\r\n"
    FWU_EN(FWU_TERMS_LIABILITY) "\r\n"
    "\r\n"
    FWU_EN(FWU_TERMS_INSTRUCTIONS) "\r\n"
    FWU_EN(FWU_TERMS_MODEL_ONLY) "\r\n"
    FWU_EN(FWU_AGREEMENT_SYSTEMS) "\r\n"
    FWU_EN(FWU_AGREEMENT_ADMINISTRATOR) "\r\n"
    FWU_EN(FWU_AGREEMENT_CLOSE_APPLICATIONS) "\r\n"
    FWU_EN(FWU_TERMS_NO_MEDIA) "\r\n"
    FWU_EN(FWU_TERMS_POWER) "\r\n"
    FWU_EN(FWU_TERMS_OLD_FIRMWARE) "\r\n"
    "\r\n"
    FWU_EN(FWU_AGREEMENT_TRADEMARK) "\r\n";

constexpr char kJapaneseTemplate[] =
    FWU_JA(FWU_AGREEMENT_INTRO) "\r\n"
    FWU_JA(FWU_TERMS_COPYRIGHT) "\r\n"
    FWU_JA(FWU_TERMS_LIABILITY) "\r\n"
    "\r\n"
    FWU_JA(FWU_TERMS_INSTRUCTIONS) "\r\n"
    FWU_JA(FWU_TERMS_MODEL_ONLY) "\r\n"
    FWU_JA(FWU_AGREEMENT_SYSTEMS) "\r\n"
    FWU_JA(FWU_AGREEMENT_ADMINISTRATOR) "\r\n"
    FWU_JA(FWU_AGREEMENT_CLOSE_APPLICATIONS) "\r\n"
    FWU_JA(FWU_TERMS_NO_MEDIA) "\r\n"
    FWU_JA(FWU_TERMS_POWER) "\r\n"
    FWU_JA(FWU_TERMS_OLD_FIRMWARE) "\r\n"
    "\r\n"
    FWU_JA(FWU_AGREEMENT_TRADEMARK) "\r\n"
    "\r\n";

}  // namespace

std::string ComposeTerms(bool japanese) {
  std::string terms = japanese ? kJapaneseTemplate : kEnglishTemplate;
  const std::string model = kModelName;
  // The search resumes behind the inserted model text, so a "%s" inside that text would not be
  // expanded again and the loop must end. With a model text of 10 characters put in at position
  // 100, it goes on from 110. The bytewise search is sound for code page 932, where "%" (25h)
  // never occurs as the second byte of a character.
  for (std::size_t at = terms.find("%s"); at != std::string::npos;
       at = terms.find("%s", at + model.size())) {
    // The 2 is the length of "%s".
    terms.replace(at, 2, model);
  }
  return terms;
}

// The name is appended unchanged; an empty one leaves just the prefix with its trailing spaces.
std::string AgreementTitle(const std::string& modelName) {
  return std::string(kAgreementTitlePrefix) + modelName;
}

}  // namespace fwu::ui

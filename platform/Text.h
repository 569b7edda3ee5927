// A text in the two languages of both programs, and how the text tables are
// read. Each table (a *.texts file beside the code that shows its texts) is
// written once in UTF-8 and defines every text as one macro that expands to
// its English and its Japanese literal:
//   #define FWU_VERDICT_CURRENT "Unnecessary Firmware Update Drive.", "ファーム..."
// The Windows program includes the code page 932 form the build makes of a
// table (generated/cp932/<folder>/<name>.texts, tools/cp932-texts.sh); the
// console program includes the table itself and keeps UTF-8. A Text takes
// both literals ({FWU_VERDICT_CURRENT}); FWU_EN and FWU_JA take one, so that
// a longer literal can be built around it at compile time.
#pragma once

namespace fwu {

struct Text {
  const char* english;
  const char* japanese;
  constexpr const char* In(bool japaneseText) const { return japaneseText ? japanese : english; }
};

}  // namespace fwu

// The argument is a table macro; the extra level expands it into its two
// literals before they are told apart.
#define FWU_EN(...) FWU_TEXT_FIRST_(__VA_ARGS__)
#define FWU_JA(...) FWU_TEXT_SECOND_(__VA_ARGS__)
#define FWU_TEXT_FIRST_(english, japanese) english
#define FWU_TEXT_SECOND_(english, japanese) japanese

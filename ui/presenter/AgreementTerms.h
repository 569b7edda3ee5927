// The terms of use and update instructions that the agreement dialog shows,
// composed in the language of the system, and the dialog's title.
#pragma once

#include <cstddef>
#include <string>

namespace fwu::ui {

// The edit control's input limit and the limit the text read back on
// confirmation is tested against; the composed texts stay below it.
inline constexpr std::size_t kTermsLimit = 2000;

// The English or Japanese terms with the model identification put in; every
// line ends with CR LF.
std::string ComposeTerms(bool japanese);

// "Firmware Update Utility For  " followed by the model name.
std::string AgreementTitle(const std::string& modelName);

}  // namespace fwu::ui

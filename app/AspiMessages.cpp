// The message boxes of the ASPI transport's notices.
#include "app/AspiMessages.h"

#include "drive/StatusTexts.h"
#include "platform/CodePage.h"
#include "product/Product.h"

namespace fwu {

void AspiMessages::LoadFailed(AspiLoadMessage message) {
  const bool japanese = IsJapanese(system_.AnsiCodePage());
  system_.MessageBox(AspiLoadMessageText(message, japanese), kProductCaption, mb::kOk);
}

void AspiMessages::ErrorWarning(const char* text) {
  system_.MessageBeep(mb::kIconExclamation);
  // The box only informs; which button closed it changes nothing.
  (void)system_.MessageBox(text, kProductCaption, mb::kOk | mb::kIconExclamation);
}

}  // namespace fwu

// The application object's messages, in the order of AppMessage, from the
// application's and the drive layer's text tables.
#include "app/AppTexts.h"

#include "cp932/app/AppTexts.texts"
#include "cp932/drive/Messages.texts"
#include "platform/Text.h"

namespace fwu {

namespace {

constexpr Text kTexts[] = {
    {FWU_NO_VERSION_INFO},      {FWU_APP_UNKNOWN_PLATFORM}, {FWU_APP_NO_POWER_STATUS},
    {FWU_APP_NO_AC_POWER},      {FWU_APP_DIFFERENT_USER},   {FWU_APP_FIRMWARE_CURRENT},
    {FWU_APP_TARGET_NOT_FOUND}, {FWU_APP_REBOOT_RESUMES},   {FWU_APP_REBOOT_BY_HAND},
};
static_assert(sizeof kTexts / sizeof kTexts[0] ==
                  static_cast<int>(AppMessage::RebootByHand) + 1,
              "one text for each message");

}  // namespace

const char* AppMessageText(AppMessage message, bool japanese) {
  return kTexts[static_cast<int>(message)].In(japanese);
}

}  // namespace fwu

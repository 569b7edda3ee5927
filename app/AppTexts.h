// The message table of the application object: every text that the start-up
// and the update roads show in a message box or put into the reboot notice,
// English and Japanese (code page 932 bytes); the texts are in AppTexts.texts.
#pragma once

namespace fwu {

enum class AppMessage {
  NoVersionInfo,    // GetVersionExA failed
  UnknownPlatform,  // neither the 9x nor the NT platform
  NoPowerStatus,    // GetSystemPowerStatus failed
  NoAcPower,        // not running on mains power
  DifferentUser,    // restart marker present, profile missing for this user
  FirmwareCurrent,  // no target, but a drive with current firmware was seen
  TargetNotFound,   // no target at all; holds one %s for the model name
  RebootResumes,    // reboot notice: the program starts again by itself
  RebootByHand,     // reboot notice: the user must start the program again
};

// The text of a message in the language chosen by the code page rule.
const char* AppMessageText(AppMessage message, bool japanese);

}  // namespace fwu

// The English and Japanese texts of the application object's messages.
#include "app/AppTexts.h"

namespace fwu {

namespace {

// Maps an AppMessage and a language flag to the text shown to the user. Each row of a constant
// table pairs one message with its two wordings, and AppMessageText walks the rows and returns a
// pointer to one of them. The texts are string literals, so the pointers stay valid for the whole
// run and nobody frees them. The TargetNotFound text comes back with its %s still in place in both
// languages, so the model name is filled in after the lookup.
struct MessageTexts {
  AppMessage message;
  const char* english;
  const char* japanese;
};

// The English texts keep their established wording, spelling slips included:
// users and support notes quote them.
constexpr MessageTexts kTexts[] = {
    {AppMessage::NoVersionInfo, "Cannot get operationg system information.",
     "オペレーティングシステムの情報を取得できません。"},
    {AppMessage::UnknownPlatform, "Win32s or unknown operating system.",
     "Win32s または不明なOS です。"},
    {AppMessage::NoPowerStatus, "Cannot get the power status of the system.\r\n Update abort.",
     "システムの電源状態を取得できません。\r\nアップデートを中断します。"},
    {AppMessage::NoAcPower, "Try again after AC adapter connect the system.",
     "システムにAC 電源を接続して再度実行してください。"},
    {AppMessage::DifferentUser,
     "It logon by the user who performed, and different user.\r\n"
     "Please logon by the user who performed this program.",
     "実行したユーザーと異なるユーザーでログオンしています。\r\n"
     "このプログラムを実行したユーザーでログオンしてください。"},
    {AppMessage::FirmwareCurrent, "The firmware is current. The Update is not needed.",
     "CD ドライブのファームウェアは書き換え不要です。"},
    {AppMessage::TargetNotFound,
     "Target CD-Drive not found, The Update applies to VANTRIX %s CD-Drives Only.\r\n"
     "If you insert a drive, please restart the computer and retry the update operation.",
     "対象のCD ドライブが見つかりません。本プログラムはVANTRIX %s 専用です。\r\n"
     "ドライブが接続されている場合は、システムを再起動し、もう一度本プログラムを実行してください。"},
    {AppMessage::RebootResumes,
     "The system needs to be restarted to continue the firmware update.\r\n"
     "Follow the update instructions that appear after restarting.",
     "ファームウェアを書き換えられるようシステム設定を変更して再起動します。\r\n"
     "再起動後ファームウェアのアップデートを行ってください。"},
    {AppMessage::RebootByHand,
     "The system needs to be restarted to continue the firmware update.\r\n"
     "Please run again this program after restart.",
     "ファームウェアを書き換えられるようシステム設定を変更して再起動します。\r\n"
     "再起動後もう一度このプログラムを実行して下さい。"},
};

}  // namespace

const char* AppMessageText(AppMessage message, bool japanese) {
  for (const MessageTexts& entry : kTexts) {
    // Rows are found by their message field, not by position, so kTexts need not follow the order
    // of the enum.
    if (entry.message == message) return japanese ? entry.japanese : entry.english;
  }
  // A message without a row, such as a newly added enumerator, yields an empty text and not a null
  // pointer.
  return "";
}

}  // namespace fwu

// The two term templates. The model identification in the terms is the fixed
// model text, not the name the caller gives the dialog for its title.
#include "ui/presenter/AgreementTerms.h"

#include "drive/DriveModel.h"
#include "ui/presenter/UiTexts.h"

namespace fwu::ui {
namespace {

// The "%s" marks are filled in by ComposeTerms through text search, not by printf, so their number
// may differ between languages: here there are two, in instructions 1 and 5. Line breaks are CR LF
// because a Windows multi-line edit control does not break a line at a bare LF.
constexpr char kEnglishTemplate[] =
    " Please read this instruction carefully before using this program.  If you accept them, "
    "click \"Agree\" button to proceed.\r\n"
    "\r\n"
    "3) This program is copyrighted by VANTRIX and all rights are reserved. You may not reverse "
    "engineer, modify or redistribute this program without the written permission of "
    "VANTRIX.\r\n"
    "4) VANTRIX accepts no liability for any damage arising from this program or its use, "
    "including damage to your computer or drive caused by using this program in any way other "
    "than the instructions below describe.\r\n"
    "\r\n"
    "[Instructions]\r\n"
    "1) This program is for use only with the \"%s\".  It cannot be used with any other "
    "model.\r\n"
    "2) This program can be run under Windows(R) 98 Second Edition, Windows(R) Millennium "
    "Edition, Windows(R) 2000, Windows(R) XP.\r\n"
    "3) Using under Windows(R) 2000 or Windows(R) XP, please log on used \"Administrator Group "
    "user\", then you run this program.\r\n"
    "4) Please close all other applications before starting firmware update.\r\n"
    "5) Verify that no media is installed in the \"%s\".\r\n"
    "6) Do not turn off the power supply or reset the system while updating the firmware.\r\n"
    "7) This program may be unable to update some previous versions of firmware.\r\n"
    "\r\n"
    "  Windows is registered trademark of Microsoft Corporation in the United States and/or "
    "other countries.\r\n";

// Only instruction 1 names the model here, so there is a single "%s". A longer text uses up
// kTermsLimit faster than it seems, since each Japanese character takes two bytes in code page
// 932.
constexpr char kJapaneseTemplate[] =
    "本プログラムをご使用になる前に、必ず注意事項をお読み下さい。本プログラムは以下の条件に合意頂"
    "ける場合にのみご利用頂くことができます。以下の条件に合意頂ける場合には\"合意する\"をクリック"
    "してご利用下さい。\r\n"
    "3) 本プログラムの著作権はVANTRIX に帰属し、全ての権利を留保します。許可なく本プログラムを解"
    "析、改変または再配布することはできません。\r\n"
    "4) 本プログラムまたはその使用により生じたいかなる損害についても、VANTRIX は一切の責任を負い"
    "ません。以下の注意事項に従わない使用によるコンピュータ及びドライブの損傷についても同様です。"
    "\r\n"
    "\r\n"
    "[注意事項]\r\n"
    "1) 本プログラムは\"%s\" 専用です。他のモデルではご使用になれません。\r\n"
    "2) 本プログラムはWindows (R) 98 Second Edition 、Windows (R) Millennium Edition 、"
    "Windows (R) 2000 、Windows (R) XP でお使い下さい。\r\n"
    "3) Windows (R) 2000 またはWindows (R) XP でお使いの場合は、\"Administrators グループのユ"
    "ーザー\" でログオンし、本プログラムを実行して下さい。\r\n"
    "4) ファームウェアアップデート前に他のアプリケーションは全て終了させておいて下さい。\r\n"
    "5) ファームウェアアップデート前にドライブからディスクを取り出しておいて下さい。\r\n"
    "6) ファームウェアアップデート中はコンピュータ及びドライブの電源を切らないで下さい。\r\n"
    "7) 現在のファームウェアのバージョンによっては、本プログラムでアップデートできない場合があり"
    "ます。\r\n"
    "\r\n"
    "  Windows は、米国Microsoft Corporation の米国及びその他の国における登録商標です。\r\n"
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

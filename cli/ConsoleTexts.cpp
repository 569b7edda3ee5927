// The console program's texts, its own table in UTF-8. The verdicts, the
// update's status texts and the lines of the terms that both programs share
// come from the update layer's tables (update/*.texts), included here as
// they are written, in UTF-8; the terms are the agreement of the Windows
// program, told for the console, under the caption of both programs.
#include "cli/ConsoleTexts.h"

#include "product/Product.h"
#include "update/Terms.texts"
#include "update/UpdateTexts.texts"
#include "update/Verdicts.texts"

namespace fwu::cli {

// The explicit vector picks the other overload, which does the work. Passing the list on as it is
// would choose this overload again and recurse without end.
std::string Fill(const char* format, std::initializer_list<std::string> arguments) {
  return Fill(format, std::vector<std::string>(arguments));
}

// Walks through the text once from left to right, with "at" just behind the last text put in. A
// "%s" inside an argument is therefore never filled itself: "%s: %s" with "a%s" and "b" becomes
// "a%s: %s" with the search going on at 3, then "a%s: b". The format must not be null, since a
// string is built from it.
std::string Fill(const char* format, const std::vector<std::string>& arguments) {
  std::string text = format;
  std::size_t at = 0;
  for (const std::string& argument : arguments) {
    at = text.find("%s", at);
    // No mark is left, so the remaining arguments are dropped without an error. Leaving here also
    // keeps npos from being used as a position below.
    if (at == std::string::npos) break;
    // The 2 is the length of the mark "%s".
    text.replace(at, 2, argument);
    at += argument.size();
  }
  return text;
}

// The English string comes first and the Japanese second, the order that the other pairs in this
// table follow too. Scripts rely on the exit statuses told here, so a changed exit code has to be
// changed in both languages; DriveReport::Check, for one, returns the "done" code when an update
// would run and the "current" code when none is needed.
const Text kUsage = {
    "Usage: qk4410upd [OPTION]...\n"
    "Updates the firmware of the VANTRIX OPTIC-RW QK-4410 optical drive.\n"
    "\n"
    "  -l, --list            list every optical drive with what an update would do\n"
    "      --check [DEVICE]  tell what an update would do; changes nothing\n"
    "  -d, --device DEVICE   the drive to update (/dev/srN or /dev/sgN)\n"
    "  -y, --yes             accept the terms of use without asking\n"
    "  -v, --verbose         every drive command to standard error\n"
    "      --log FILE        append the messages and every drive command to FILE\n"
    "      --json            machine-readable output of --list and --check\n"
    "      --lang en|ja      the language of the messages (default: from the locale)\n"
    "  -V, --version         the program's version and the carried firmware\n"
    "  -h, --help            this text\n"
    "\n"
    "Exit status: 0 updated (--check: an update would run; --list: drives listed),\n"
    "1 failed, 2 wrong command line, 3 firmware current, 4 not found,\n"
    "5 not supported, 6 refused by a safety rule, 7 no access to the device,\n"
    "128+N stopped by signal N before the drive was written.\n",
    "使い方: qk4410upd [オプション]...\n"
    "VANTRIX OPTIC-RW QK-4410 光ディスクドライブのファームウェアをアップデートします。\n"
    "\n"
    "  -l, --list            全ての光ディスクドライブとアップデートの要否を表示\n"
    "      --check [DEVICE]  アップデートで何が行われるかを表示（何も変更しません）\n"
    "  -d, --device DEVICE   アップデートするドライブ（/dev/srN または /dev/sgN）\n"
    "  -y, --yes             使用条件を確認なしで承諾\n"
    "  -v, --verbose         全てのドライブコマンドを標準エラー出力に表示\n"
    "      --log FILE        メッセージと全てのドライブコマンドを FILE に追記\n"
    "      --json            --list と --check の結果を JSON で出力\n"
    "      --lang en|ja      メッセージの言語（既定: ロケールに従う）\n"
    "  -V, --version         プログラムのバージョンと内蔵ファームウェア\n"
    "  -h, --help            この説明\n"
    "\n"
    "終了コード: 0 アップデート完了（--check: アップデート可能、--list: 表示済み）、\n"
    "1 失敗、2 コマンドラインの誤り、3 ファームウェアは最新、4 見つからない、\n"
    "5 サポート外、6 安全のため中止、7 デバイスにアクセスできない、\n"
    "128+N ドライブへの書き込み前にシグナル N で終了。\n",
};

const Text kVersionLine = {"qk4410upd %s (carried firmware %s)\n",
                           "qk4410upd %s（内蔵ファームウェア %s）\n"};
const Text kUsageError = {"qk4410upd: %s\nTry 'qk4410upd --help' for more information.\n",
                          "qk4410upd: %s\n詳しくは 'qk4410upd --help' を実行して下さい。\n"};

// The shared macro brings both languages in one go. These verdicts carry neither the program's
// prefix nor a line end, because DriveReport puts them at the end of a list row and adds the line
// end itself.
const Text kVerdictNotSupported = {FWU_VERDICT_NOT_SUPPORTED};
const Text kVerdictFirmwareNotSupported = {FWU_VERDICT_FIRMWARE_NOT_SUPPORTED};
const Text kVerdictCurrent = {FWU_VERDICT_CURRENT};
const Text kVerdictUpdateAvailable = {"Update available: %s -> %s",
                                      "アップデート可能: %s -> %s"};
const Text kVerdictNoAccess = {"No access: %s", "アクセスできません: %s"};
const Text kVerdictNoAnswer = {"No answer.", "応答がありません。"};
// The columns start at 0, 12, 24, 34, 52 and 58, matching the row format in DriveReport::List
// (widths 11, 11, 9, 17 and 5, each followed by a space). The Japanese header is padded by display
// width, with two columns for each Japanese character: the four of the first heading take 8
// columns, and 4 spaces bring the next one to 12. Change the header and the row format together.
const Text kListHeader = {"DEVICE      SG          VENDOR    PRODUCT           REV   VERDICT\n",
                          "デバイス    SG          ベンダー  製品              REV   判定\n"};

const Text kNoOpticalDrive = {"qk4410upd: no optical drive found\n",
                              "qk4410upd: 光ディスクドライブが見つかりません\n"};
const Text kNoDriveOfModel = {"qk4410upd: no %s found\n", "qk4410upd: %s が見つかりません\n"};
const Text kNoSuchDevice = {"qk4410upd: %s: no such device\n",
                            "qk4410upd: %s: そのようなデバイスはありません\n"};
const Text kNotOpticalDrive = {"qk4410upd: %s: not an optical drive\n",
                               "qk4410upd: %s: 光ディスクドライブではありません\n"};
// Takes the device path, what the drive calls itself and the model's name, in that order. Fill
// knows no numbered marks, so a Japanese sentence has to be worded to need its arguments in the
// same order as the English one.
const Text kOtherModel = {
    "qk4410upd: %s: %s is not the %s: " FWU_EN(FWU_VERDICT_NOT_SUPPORTED) "\n",
    "qk4410upd: %s: %s は %s ではありません: " FWU_JA(FWU_VERDICT_NOT_SUPPORTED) "\n"};
const Text kDriveChanged = {
    "qk4410upd: refused: %s now answers as %s, not as the drive that was checked; no update "
    "command was sent to it. Check the drive again.\n",
    "qk4410upd: 中止: %s は確認したドライブではなく %s として応答しました。アップデートのコマン"
    "ドは送っていません。もう一度確認して下さい。\n"};
const Text kCannotOpen = {"qk4410upd: %s: cannot open its sg node %s: %s\n",
                          "qk4410upd: %s: sg ノード %s を開けません: %s\n"};
// Hints start with two spaces in place of the program's prefix, as they are read as a continuation
// of the message above them.
const Text kGroupHint = {
    "  %s belongs to group '%s': add your user to that group and log in again, or run as root.\n",
    "  %s はグループ '%s' に属しています。ユーザーをこのグループに追加して再ログインするか、root で実行して下さい。\n"};
// DriveReport::Check adds this as a second message behind kCommandRefused. It stays out of the
// JSON, which takes only the first message of a refusal.
const Text kRootHint = {
    "  The update's vendor commands pass only on the sg node opened read-write; the kernel "
    "refuses them on the sr node unless the program runs as root or with CAP_SYS_RAWIO.\n",
    "  アップデートのベンダーコマンドは、読み書き可能で開いた sg ノードでのみ通ります。sr "
    "ノードでは、root または CAP_SYS_RAWIO で実行しない限りカーネルが拒否します。\n"};
const Text kNoGenericNode = {
    "qk4410upd: %s: the drive has no sg node: load the sg module (modprobe sg)\n",
    "qk4410upd: %s: このドライブには sg ノードがありません。sg モジュールを読み込んで下さい（modprobe sg）\n"};
// Takes the device path, the sg node the command went through and the system's error text.
const Text kCommandRefused = {"qk4410upd: %s: the kernel refused the command on %s: %s\n",
                              "qk4410upd: %s: カーネルが %s でのコマンドを拒否しました: %s\n"};
// The last mark gets the device's error text when the drive gave no answer at all, and the failed
// command's text when the check broke off at a command.
const Text kDriveNoAnswer = {"qk4410upd: %s: the drive did not answer: %s\n",
                             "qk4410upd: %s: ドライブが応答しません: %s\n"};

// The four kCheck texts share their first three marks: device path, identification and revision,
// which DriveReport::Check fills in for all of them. Only this one has a fourth, the carried
// version. A new mark in front of these three would shift every argument.
const Text kCheckUpdate = {
    "%s: %s firmware %s: the update would install firmware %s (about 3 minutes).\n",
    "%s: %s ファームウェア %s: アップデートでファームウェア %s を書き込みます（約 3 分）。\n"};
// FWU_EN and FWU_JA pick one language of a shared verdict as a string literal, which the compiler
// joins with the literals around it. The list and the check thus use the same words for a verdict.
const Text kCheckCurrent = {"%s: %s firmware %s: " FWU_EN(FWU_VERDICT_CURRENT) "\n",
                            "%s: %s ファームウェア %s: " FWU_JA(FWU_VERDICT_CURRENT) "\n"};
const Text kCheckFirmwareNotSupported = {
    "%s: %s firmware %s: " FWU_EN(FWU_VERDICT_FIRMWARE_NOT_SUPPORTED) "\n",
    "%s: %s ファームウェア %s: " FWU_JA(FWU_VERDICT_FIRMWARE_NOT_SUPPORTED) "\n"};

const Text kCheckNotSupported = {"%s: %s firmware %s: " FWU_EN(FWU_VERDICT_NOT_SUPPORTED) "\n",
                                 "%s: %s ファームウェア %s: " FWU_JA(FWU_VERDICT_NOT_SUPPORTED) "\n"};
const Text kTermsAccepted = {"The terms of use are accepted (--yes).\n",
                             "使用条件は承諾済みです（--yes）。\n"};

const Text kPackageDamaged = {
    "qk4410upd: the carried firmware package is damaged (%s); no drive was touched.\n",
    "qk4410upd: 内蔵ファームウェアが壊れています（%s）。ドライブには何も送っていません。\n"};
const Text kLogFailed = {"qk4410upd: cannot open the log file %s: %s\n",
                         "qk4410upd: ログファイル %s を開けません: %s\n"};
// Both conditions have to be told, because a discharging battery alone is no reason to refuse
// while a mains supply is online. The mark names the battery.
const Text kPowerBattery = {
    "qk4410upd: refused: the computer runs on battery (%s is discharging and no mains supply is "
    "online). Connect the mains adapter and try again.\n",
    "qk4410upd: 中止: バッテリーで動作しています（%s が放電中で、AC 電源が接続されていません）。AC "
    "アダプターを接続してからやり直して下さい。\n"};
const Text kPowerMains = {"power: mains supply %s is online\n", "電源: AC 電源 %s が接続されています\n"};
const Text kPowerNoBattery = {"power: no battery is discharging\n",
                              "電源: 放電中のバッテリーはありません\n"};
// A computer without any power supply entries, such as many desktops, counts as running on mains
// and is not refused.
const Text kPowerNoSupplies = {"power: no power supply entries: counted as mains\n",
                               "電源: 電源の情報がありません: AC 電源とみなします\n"};
// Words for a lock that another copy holds, the case DriveLocks::TakeAll reports as Held when the
// error is EWOULDBLOCK.
const Text kLockHeld = {"qk4410upd: refused: another copy of qk4410upd is running (lock %s)\n",
                        "qk4410upd: 中止: qk4410upd は既に実行中です（ロック %s）\n"};
// Names two possible holders because an exclusive open (EBUSY, Busy in DriveLocks) does not tell
// whether it belongs to another copy or to a different program.
const Text kLockBusy = {
    "qk4410upd: refused: %s is held by another copy of qk4410upd or by another program (%s)\n",
    "qk4410upd: 中止: %s は別の qk4410upd または他のプログラムが使用中です（%s）\n"};
const Text kLockFailed = {"qk4410upd: refused: cannot take the lock on %s: %s\n",
                          "qk4410upd: 中止: %s のロックを取得できません: %s\n"};
// The marks are the device, the most bytes one command may move, where that limit comes from, and
// the bytes the update needs. The two sizes are easily swapped, as both are plain strings to Fill.
const Text kTransferLimit = {
    "qk4410upd: %s: one command may move at most %s bytes on this drive (%s), but the update "
    "needs %s bytes per command; nothing was changed.\n",
    "qk4410upd: %s: このドライブでは 1 コマンドで最大 %s バイトしか転送できません（%s）。アップデ"
    "ートには 1 コマンドあたり %s バイトが必要です。何も変更していません。\n"};
const Text kDiscPresent = {
    "qk4410upd: refused: there is a disc in %s. Take it out and try again.\n",
    "qk4410upd: 中止: %s にディスクが入っています。ディスクを取り出してからやり直して下さい。\n"};
// Only the block node can be mounted, so this text asks for an unmount, while the one for the sg
// node below speaks only of closing the other program.
const Text kBlockNodeBusy = {
    "qk4410upd: refused: %s is mounted or in use by another program (%s). Unmount the disc, "
    "close the program and try again.\n",
    "qk4410upd: 中止: %s はマウントされているか、他のプログラムが使用中です（%s）。アンマウントし"
    "てプログラムを終了してからやり直して下さい。\n"};
const Text kGenericNodeBusy = {
    "qk4410upd: refused: %s is in use by another program (%s). Close it and try again.\n",
    "qk4410upd: 中止: %s は他のプログラムが使用中です（%s）。終了してからやり直して下さい。\n"};

// The shared lines become part of this one format, so a "%s" in any of them would take an argument
// meant for the caption line. Items 2 to 4 are numbered by hand between lines from the shared
// table; adding or removing an item means checking the numbers on both sides and in both
// languages. The "y" asked for here has to agree with kPrompt.
const Text kTerms = {
    FWU_PRODUCT_CAPTION " for  %s\n"
    "\n"
    "Please read these terms and instructions carefully before using this program. If you accept "
    "them, answer \"y\" to proceed.\n"
    "\n"
    FWU_EN(FWU_TERMS_COPYRIGHT) "\n"
    FWU_EN(FWU_TERMS_LIABILITY) "\n"
    "\n"
    FWU_EN(FWU_TERMS_INSTRUCTIONS) "\n"
    FWU_EN(FWU_TERMS_MODEL_ONLY) "\n"
    "2) This program runs on Linux with the sg driver.\n"
    "3) Run it as a user who may read and write the drive's sg node (group cdrom), or as root.\n"
    "4) Please close all other applications that use the drive before starting firmware update.\n"
    FWU_EN(FWU_TERMS_NO_MEDIA) "\n"
    FWU_EN(FWU_TERMS_POWER) "\n"
    FWU_EN(FWU_TERMS_OLD_FIRMWARE) "\n"
    "\n",
    FWU_PRODUCT_CAPTION " For  %s\n"
    "\n"
    "本プログラムをご使用になる前に、必ず注意事項をお読み下さい。本プログラムは以下の条件に合意頂"
    "ける場合にのみご利用頂くことができます。以下の条件に合意頂ける場合には \"y\" と入力してご利用"
    "下さい。\n"
    "\n"
    FWU_JA(FWU_TERMS_COPYRIGHT) "\n"
    FWU_JA(FWU_TERMS_LIABILITY) "\n"
    "\n"
    FWU_JA(FWU_TERMS_INSTRUCTIONS) "\n"
    FWU_JA(FWU_TERMS_MODEL_ONLY) "\n"
    "2) 本プログラムは sg ドライバーを備えた Linux でお使い下さい。\n"
    "3) ドライブの sg ノードを読み書きできるユーザー（cdrom グループ）または root で実行して下さい"
    "。\n"
    "4) ファームウェアアップデート前にドライブを使う他のアプリケーションは全て終了させておいて下さ"
    "い。\n"
    FWU_JA(FWU_TERMS_NO_MEDIA) "\n"
    FWU_JA(FWU_TERMS_POWER) "\n"
    FWU_JA(FWU_TERMS_OLD_FIRMWARE) "\n"
    "\n"};
// The duration is also told in kCheckUpdate, so change both together.
const Text kWarning = {
    "The update takes about 3 minutes. Do not switch off the computer or the drive and do not "
    "reset the system until it has finished.\n",
    "アップデートには約 3 分かかります。終了するまでコンピュータ及びドライブの電源を切ったり、シス"
    "テムをリセットしたりしないで下さい。\n"};
// Ends without a line end so that the answer is typed behind it on the same line. The capital N
// marks "no" as the default.
const Text kPrompt = {"Do you accept the terms and start the update? [y/N] ",
                      "条件に合意してアップデートを開始しますか? [y/N] "};
// A run from a script or a pipe has nobody to ask, so the text names the option that accepts the
// terms without a question.
const Text kNoTerminal = {
    "qk4410upd: refused: the terms need an answer and standard input is no terminal; give --yes "
    "to accept them.\n",
    "qk4410upd: 中止: 使用条件への回答が必要ですが、標準入力が端末ではありません。承諾する場合は "
    "--yes を指定して下さい。\n"};
const Text kDeclined = {"The terms were not accepted; nothing was changed.\n",
                        "条件に合意頂けなかったため、何も変更していません。\n"};
// A note and not a refusal: without the inhibitor the user has to keep the computer awake.
const Text kNoInhibitor = {
    "qk4410upd: note: no logind answered (%s): sleep and shutdown are not blocked during the "
    "update.\n",
    "qk4410upd: 注意: logind が応答しません（%s）。アップデート中のスリープやシャットダウンを防げま"
    "せん。\n"};
// Takes the drive, its present firmware and the new one. The Japanese sentence ends in a
// full-width stop and needs no space before the shared status text.
const Text kUpdating = {
    "Updating %s from firmware %s to %s. " FWU_EN(FWU_UPDATE_RUNNING) "\n",
    "%s をファームウェア %s から %s にアップデートします。" FWU_JA(FWU_UPDATE_RUNNING) "\n"};
// Told for a signal that comes while the drive is being written; kStoppedBySignal is for one that
// comes before that.
const Text kSignalHeld = {
    "qk4410upd: the drive is being written: the update goes on and ends by itself.\n",
    "qk4410upd: ドライブに書き込み中です。アップデートは続行し、終了すると自動的に終わります。\n"};
const Text kStoppedBySignal = {"qk4410upd: stopped by signal %s; the drive was not written.\n",
                               "qk4410upd: シグナル %s で終了しました。ドライブには書き込んでいません。\n"};
// The "%" in front of the comma is plain text to Fill, which looks only for "%s": "42" and "1:30"
// give "42%, 1:30 left". To printf the same "%," would begin a conversion, so this text must not
// be used as a printf format.
const Text kProgressLine = {"%s%, %s left\n", "%s%、残り %s\n"};
// Without a percentage and a line end, so it can stand inside a line built elsewhere.
const Text kProgressLeft = {"%s left", "残り %s"};
const Text kUpdateComplete = {
    FWU_EN(FWU_UPDATE_COMPLETE) " %s now reports firmware %s.\n",
    FWU_JA(FWU_UPDATE_COMPLETE) "%s のファームウェアは %s になりました。\n"};
// The mark takes the reason and follows the shared status text, after a space in English only.
const Text kUpdateFailed = {FWU_EN(FWU_UPDATE_FAILED) " %s\n", FWU_JA(FWU_UPDATE_FAILED) "%s\n"};

}  // namespace fwu::cli

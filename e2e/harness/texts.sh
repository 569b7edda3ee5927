# The texts the program shows its user, in the language of the prefix, for
# every scenario that reads them; sourced by lib.sh. One convention: a line
# break is the real CR LF pair ($'\r\n'), as a control holds it; message
# boxes are compared in the same form (answer_msgbox turns the UI driver's
# printed "\r\n" back into the pair). load_texts also names the text
# control of each notice kind in that language (ID_* from resource.h).
# shellcheck shell=bash

# Window titles and the caption of every box: English in both languages,
# built from the caption and the version the build wrote (PRODUCT_CAPTION,
# PRODUCT_VERSION from product.sh, which lib.sh sources first).
T_CAPTION=$PRODUCT_CAPTION
T_AGREEMENT_TITLE="$PRODUCT_CAPTION For  OPTIC-RW QK-4410"
T_MAIN_TITLE="$PRODUCT_CAPTION Ver.$PRODUCT_VERSION for  OPTIC-RW QK-4410"
T_ABOUT_TITLE="About  $PRODUCT_CAPTION"
T_VERSION="Ver.$PRODUCT_VERSION"

# load_texts [LANGUAGE]: the T_* texts and ID_* notice text controls of
# LANGUAGE (default E2E_LANGUAGE).
# shellcheck disable=SC2034  # each scenario uses the texts it needs
load_texts() {
  if [ "${1:-$E2E_LANGUAGE}" = ja ]; then
    T_OTHER_USER=$'実行したユーザーと異なるユーザーでログオンしています。\r\nこのプログラムを実行したユーザーでログオンしてください。'
    T_ASPI_FAIL="ASPI初期化に失敗しました。"
    T_NOT_FOUND=$'対象のCD ドライブが見つかりません。本プログラムはVANTRIX OPTIC-RW QK-4410 専用です。\r\nドライブが接続されている場合は、システムを再起動し、もう一度本プログラムを実行してください。'
    T_CURRENT="CD ドライブのファームウェアは書き換え不要です。"
    T_REBOOT=$'ファームウェアを書き換えられるようシステム設定を変更して再起動します。\r\n再起動後ファームウェアのアップデートを行ってください。'
    T_WARNING="ファームウェアのアップデートを行う前にアプリケーションを全て終了して下さい。"
    T_START=$'ファームウェアのアップデートには約3 分かかります。\r\nアップデート中は他のアプリケーションの実行や、パソコンを終了・再起動させることは絶対に行わないでください。\r\nCD ドライブが故障するおそれがあります。'
    T_END=$'ファームウェアのアップデートが終了しました。\r\n設定を元に戻し、再起動します。'
    T_CANCEL="設定を元に戻しシステムを再起動します。"
    T_LABEL="CD ドライブ"
    T_START_BUTTON="アップデート開始"
    T_CANCEL_BUTTON="中止"
    T_AGREE="合意する"
    T_DECLINE="合意しない"
    T_NOT_SUPPORTED="サポートしないCD ドライブです。"
    T_UPDATING="アップデート中…"
    T_COMPLETE="アップデート終了。"
    T_FAILED_STATUS="アップデート失敗。"
    T_FAILED="アップデートに失敗しました。"
    ID_REBOOT=$IDT_NOTICE_REBOOT_JA ID_WARNING=$IDT_NOTICE_WARNING_JA ID_START=$IDT_NOTICE_START_JA
    ID_END=$IDT_NOTICE_END_JA ID_CANCEL=$IDT_NOTICE_CANCEL_JA
  else
    T_OTHER_USER=$'It logon by the user who performed, and different user.\r\nPlease logon by the user who performed this program.'
    T_ASPI_FAIL="ASPI Initialize Fail!"
    T_NOT_FOUND=$'Target CD-Drive not found, The Update applies to VANTRIX OPTIC-RW QK-4410 CD-Drives Only.\r\nIf you insert a drive, please restart the computer and retry the update operation.'
    T_CURRENT="The firmware is current. The Update is not needed."
    T_REBOOT=$'The system needs to be restarted to continue the firmware update.\r\nFollow the update instructions that appear after restarting.'
    T_WARNING="Close all applications before updating firmware."
    T_START=$'The firmware update takes about 3 minutes.\r\nDuring the update, do NOT run other applications, shut down, or restart your PC.\r\nDoing so may permanently damage your CD drive.'
    T_END=$'Firmware update complete. \r\nRetrieves setting and system restart now.'
    T_CANCEL="Retrieves setting and system restart now."
    T_LABEL="CD-Drive"
    T_START_BUTTON="Start Update"
    T_CANCEL_BUTTON="CANCEL"
    T_AGREE="I Agree"
    T_DECLINE="Not Agree"
    T_NOT_SUPPORTED="Not Support."
    T_UPDATING="Now Updating..."
    T_COMPLETE="Update Complete."
    T_FAILED_STATUS="Update Failed."
    T_FAILED="Update Failed."
    ID_REBOOT=$IDT_NOTICE_REBOOT ID_WARNING=$IDT_NOTICE_WARNING ID_START=$IDT_NOTICE_START
    ID_END=$IDT_NOTICE_END ID_CANCEL=$IDT_NOTICE_CANCEL
  fi
}

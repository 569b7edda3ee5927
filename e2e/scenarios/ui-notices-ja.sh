# The Japanese notices (resources 134, 135, 137, 139, 141) under code page
# 932: texts, the English title, hidden cancel buttons, Escape ignored, the
# shutdown guard, Enter on the default button; screenshots of each.
# timeout: 240
begin winxp ja
source "$E2E_ROOT/e2e/scenarios/ui-checks.inc"
source "$E2E_ROOT/e2e/scenarios/ui-notices.inc"
japanese_font_substitutes

check_notice warning 108 "ファームウェアのアップデートを行う前にアプリケーションを全て終了して下さい。" "Button1"
check_notice cancel 110 "設定を元に戻しシステムを再起動します。" "Button1"
check_notice end 112 $'ファームウェアのアップデートが終了しました。\r\n設定を元に戻し、再起動します。' ""
check_notice start 114 $'ファームウェアのアップデートには約3 分かかります。\r\nアップデート中は他のアプリケーションの実行や、パソコンを終了・再起動させることは絶対に行わないでください。\r\nCD ドライブが故障するおそれがあります。' ""
check_notice reboot 106 $'ファームウェアを書き換えられるようシステム設定を変更して再起動します。\r\n再起動後ファームウェアのアップデートを行ってください。' ""
check_notice_ok_closes
check_reboot_focus

# The main update window (resource 102) under code page 932: Japanese label,
# captions, status texts and notices; the title stays English.
# timeout: 240
begin winxp ja
source "$E2E_ROOT/e2e/scenarios/ui-checks.inc"
source "$E2E_ROOT/e2e/scenarios/ui-update.inc"
japanese_font_substitutes
START_TEXT=$'ファームウェアのアップデートには約3 分かかります。\r\nアップデート中は他のアプリケーションの実行や、パソコンを終了・再起動させることは絶対に行わないでください。\r\nCD ドライブが故障するおそれがあります。'
END_TEXT=$'ファームウェアのアップデートが終了しました。\r\n設定を元に戻し、再起動します。'
CANCEL_TEXT='設定を元に戻しシステムを再起動します。'
check_update_window "CD ドライブ" "アップデート開始" "中止" "アップデート中…" "アップデート終了。" \
  "サポートしないCD ドライブです。" 114 112 110

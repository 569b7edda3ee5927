# Smoke test of the real program on a Japanese Windows XP (code page 932)
# with no drive: the message comes in Japanese, read back as UTF-8.
# timeout: 120
begin winxp ja
install_program 'C:\Program Files\VANTRIX'
start_program
caption=$T_CAPTION
wait_window "$caption" 30
screenshot no-target
answer_msgbox '対象のCD ドライブが見つかりません。本プログラムはVANTRIX OPTIC-RW QK-4410 専用です。\r\nドライブが接続されている場合は、システムを再起動し、もう一度本プログラムを実行してください。' "$caption"
expect_exit 0
wait_gone "$caption"

# Smoke test of the real program on Windows XP (the pass-through road) with
# no drive: it finds no target drive, says so, and ends.
# timeout: 120
begin winxp en
install_program
start_program
caption=$T_CAPTION
wait_window "$caption" 30
screenshot no-target
answer_msgbox 'Target CD-Drive not found, The Update applies to VANTRIX OPTIC-RW QK-4410 CD-Drives Only.\r\nIf you insert a drive, please restart the computer and retry the update operation.' "$caption"
expect_exit 0
wait_gone "$caption"

# Smoke test of the real program on Windows 98 (the ASPI road) with no
# drive: Wine's own ASPI layer reports no adapters, so the program says so,
# then finds no target drive, and ends.
# timeout: 120
begin win98 en
install_program
start_program
caption=$T_CAPTION
wait_window "$caption" 30
screenshot aspi-fail
answer_msgbox "ASPI Initialize Fail!" "$caption"
wait_window "$caption"
screenshot no-target
answer_msgbox 'Target CD-Drive not found, The Update applies to VANTRIX OPTIC-RW QK-4410 CD-Drives Only.\r\nIf you insert a drive, please restart the computer and retry the update operation.' "$caption"
expect_exit 0
wait_gone "$caption"

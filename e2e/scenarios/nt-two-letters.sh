# The NT road with two CD-ROM drive letters, the supported drive on the
# second (F:) and Wine's own empty CD-ROM drive on E:, on a system whose
# settings need no change: one start takes the update road at once
# (agreement, warning notice, no reboot notice), the main window lists only
# F:, the download runs through the test driver on F:, and with nothing
# journalled the window leaves without restore and restart: no restart is
# asked for, no resume entry or restart marker is written, and the profile
# and company keys that the read of "Changed" created are gone again.
# timeout: 480
# shellcheck shell=bash
. "$E2E_ROOT/e2e/scenarios/nt-update.inc"

begin winxp en
nt_texts
qkvdrive_install --letter F --cdrom E --revision 1A12
restart_guard_start
install_program
start_program

wait_window "$AGREEMENT_TITLE" 60
click "$AGREEMENT_TITLE" 1
wait_window "$NOTICE_TITLE" 30
expect_text "$NOTICE_TITLE" "$ID_WARNING" "$T_WARNING"
click "$NOTICE_TITLE" 1
wait_window "$MAIN_TITLE" 30
ui combo "$MAIN_TITLE" 1000 >/dev/null || fail "cannot read the drive list"
expect_eq "$UI_OUT" "$(printf '*\tF:   VANTRIX OPTIC-RW QK-4410')" "drive list"
expect_text "$MAIN_TITLE" 1004 "1A12"
expect_text "$MAIN_TITLE" 1005 "1A14"
screenshot main-window-f
click "$MAIN_TITLE" 1006
wait_window "$NOTICE_TITLE" 30
expect_text "$NOTICE_TITLE" "$ID_START" "$T_START"
click "$NOTICE_TITLE" 1
expect_text "$MAIN_TITLE" 115 "$T_UPDATING"
expect_text "$MAIN_TITLE" 115 "$T_COMPLETE" 200
wait_window "$NOTICE_TITLE" 30
expect_text "$NOTICE_TITLE" "$ID_END" "$T_END"
screenshot end-notice
click "$NOTICE_TITLE" 1
wait_program_exit 60

# Nothing was changed, so nothing is restored and the system stays up.
expect_text "$RESTART_GUARD_TITLE" 101 "held 0"
reg_missing 'HKCU\Software\Vantrix_ODD' || fail "the company key was left behind"
reg_missing "$RESTART_MARKER" || fail "a restart marker was written"
reg_missing "$RUN_KEY" qk4410upd || fail "a resume entry was written"

expect_requests "$SEARCH_REQUESTS
$WINDOW_REQUESTS
$PREPARE_REQUESTS
1D 00 00 80 08 00 out 32776 page 88 C0/01 length 8004 -> good moved 32776
1D 00 00 80 08 00 out 32776 page 88 C0/02 length 8004 -> good moved 32776
1D 00 00 80 08 00 out 32776 page 88 C0/03 length 8004 -> good moved 32776
1D 00 00 80 08 00 out 32776 page 88 C0/04 length 8004 -> good moved 32776
1D 00 00 80 08 00 out 32776 page 88 C0/05 length 8004 -> good moved 32776
1D 00 00 80 08 00 out 32776 page 88 C0/06 length 8004 -> good moved 32776
1D 00 00 00 08 00 out 8 page 88 C0/00 length 0004 -> good moved 8"

qkvdrive_ptcheck F || fail "ptcheck failed on F:"
expect_ptcheck_line 'inquiry type 05 identification "VANTRIX OPTIC-RW QK-44101A14"'
start_program
answer_msgbox "$T_CURRENT" "$NOTICE_TITLE"
expect_exit 0
log "nt-two-letters passed"

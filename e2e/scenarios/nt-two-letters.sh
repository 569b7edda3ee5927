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
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin winxp en
roads_texts
qkvdrive_install --letter F --cdrom E --revision 1A12
restart_guard_start
install_program
start_program

wait_window "$T_AGREEMENT_TITLE" 60
click "$T_AGREEMENT_TITLE" "$IDOK"
wait_window "$T_CAPTION" 30
expect_text "$T_CAPTION" "$ID_WARNING" "$T_WARNING"
click "$T_CAPTION" "$IDOK"
wait_window "$T_MAIN_TITLE" 30
ui combo "$T_MAIN_TITLE" "$IDC_DRIVE_LIST" >/dev/null || fail "cannot read the drive list"
expect_eq "$UI_OUT" "$(printf '*\tF:   VANTRIX OPTIC-RW QK-4410')" "drive list"
expect_text "$T_MAIN_TITLE" "$IDE_CURRENT_VERSION" "1A12"
expect_text "$T_MAIN_TITLE" "$IDE_UPDATE_VERSION" "1A14"
screenshot main-window-f
click "$T_MAIN_TITLE" "$IDB_START_UPDATE"
wait_window "$T_CAPTION" 30
expect_text "$T_CAPTION" "$ID_START" "$T_START"
click "$T_CAPTION" "$IDOK"
expect_text "$T_MAIN_TITLE" "$IDT_STATUS" "$T_UPDATING"
roads_update_succeeded
click "$T_CAPTION" "$IDOK"
wait_program_exit 60

# Nothing was changed, so nothing is restored and the system stays up.
expect_text "$RESTART_GUARD_TITLE" 101 "held 0"
reg_missing "$ROADS_COMPANY" || fail "the company key was left behind"
reg_missing "$ROADS_MARKER" || fail "a restart marker was written"
reg_missing "$ROADS_RUN_KEY" qk4410upd || fail "a resume entry was written"

expect_requests "$AT_ONCE_REQUESTS"

qkvdrive_ptcheck F || fail "ptcheck failed on F:"
expect_ptcheck_line 'inquiry type 05 identification "VANTRIX OPTIC-RW QK-44101A14"'
start_program
answer_msgbox "$T_CURRENT" "$T_CAPTION"
expect_exit 0
log "nt-two-letters passed"

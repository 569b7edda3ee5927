# The two-start update on the NT road against a drive whose adapter reports
# a transfer limit of 16,384 bytes, below the 8008h-byte block page: the
# second start sends the prepare pages and then refuses block 1 itself, so
# the driver never sees a block page; the window shows "Update Failed."
# (status line and message), leaves only CANCEL usable, and closing it shows
# the cancel notice; the settings are still restored byte for byte, the
# per-user keys removed and the restart asked for. The drive keeps 1A12.
# timeout: 600
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin winxp en
roads_machine --limit 16384
roads_first_start
expect_log_line 'capabilities limit 16384'
roads_resumed_start
roads_start_update

expect_text "$T_MAIN_TITLE" "$IDT_STATUS" "$T_FAILED_STATUS" 200
screenshot update-failed
answer_msgbox "$T_FAILED" "$T_CAPTION"
expect_status 3 ui click "$T_MAIN_TITLE" "$IDB_START_UPDATE"
roads_cancel_notice cancel-notice
roads_restore_and_restart

expect_requests "$SEARCH_REQUESTS
$SEARCH_REQUESTS
$WINDOW_REQUESTS
$PREPARE_REQUESTS"
expect_request_gap '1B 00 00 00 02 00' 'page 88 F0/00' 122 130
expect_download_digests "$QKVDRIVE_LOG" 0

qkvdrive_ptcheck || fail "ptcheck failed after the failed update"
expect_ptcheck_line 'capabilities ok returned 24 limit 16384'
expect_ptcheck_line 'inquiry type 05 identification "VANTRIX OPTIC-RW QK-44101A12"'
nt_expect_saved_as_seeded
log "nt-update-limit passed"

# The two-start update on Windows 98 with a drive that rejects the third
# block page: the window reports "Update Failed.", and because settings were
# changed before the restart, CANCEL still restores every setting byte for
# byte, removes the program's keys and asks for the final restart. The drive
# keeps its old firmware: after the restart a new start finds it in need of
# the update again and shows the agreement.
# timeout: 420
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin win98 en
roads_machine --failpage C0:03
roads_first_start
roads_resumed_start
roads_start_update

# The worker fails at block 3, about 126 s after the start.
wait_window "$T_CAPTION" 200
screenshot update-failed
answer_msgbox "$T_FAILED" "$T_CAPTION"
expect_text "$T_MAIN_TITLE" "$IDT_STATUS" "$T_FAILED_STATUS"
roads_expect_state "$T_MAIN_TITLE" "$IDB_CLOSE_WINDOW" 11
roads_expect_state "$T_MAIN_TITLE" "$IDB_START_UPDATE" 01
roads_expect_state "$T_MAIN_TITLE" "$IDC_DRIVE_LIST" 01
screenshot failed-window
failed_pixels=$(highlight_pixels)
[ "$failed_pixels" -lt "$ROADS_UPDATING_PIXELS" ] ||
  fail "the progress bar was not set back ($failed_pixels highlight pixels, $ROADS_UPDATING_PIXELS while updating)"
roads_cancel_notice cancel-notice
roads_restore_and_restart

start_program
wait_window "$T_AGREEMENT_TITLE" 60
screenshot agreement-again
click "$T_AGREEMENT_TITLE" "$IDCANCEL"
expect_exit 0 30

mapfile -t pids < <(aspi_pids)
expect_eq "${#pids[@]}" 3 "processes that loaded the ASPI layer"
expect_aspi_requests "${pids[1]}" "the resumed start" \
  "$(search_requests; scan_requests; check_requests; check_requests
     download_requests | head -n 6; printf '0:1D 00 00 80 08 00/32776 04\n')"
grep -q "pid=${pids[1]} done at once .* status=04 targstat=02 sense=5/26/00" "$ROADS_REQUESTS" ||
  fail "block 3 was not refused with 5/26/00"
expect_download_digests "$ROADS_REQUESTS" 3
grep -q "pid=${pids[2]} start drive=state file revision=1A12 " "$ROADS_REQUESTS" ||
  fail "the drive does not report 1A12 after the failed update"
expect_aspi_requests "${pids[2]}" "the start after the failed update" "$(search_requests)"

# The real program on Windows 98 with the drive at 1A12 and settings to
# change: declining the agreement ends the program with nothing changed (the
# registry exports before and after are equal) and with no command sent to
# the drive after the drive check.
# timeout: 180
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin win98 en
roads_machine
roads_export_everything before
start_program
wait_window "$T_AGREEMENT_TITLE" 60
screenshot agreement
click "$T_AGREEMENT_TITLE" "$IDCANCEL"
expect_exit 0 30
wait_gone "$T_AGREEMENT_TITLE"
roads9x_export_settings after
roads9x_expect_same_settings seeded after
roads_expect_exports_as before
reg_missing "$ROADS_MARKER" || fail "a restart marker was written"
expect_aspi_requests "$(aspi_pids)" "the declined start" "$(search_requests)"

# The real program on the NT road against the qkvdrive test driver: at a
# cold start it finds the drive on E: through the pass-through device
# controls (INQUIRY, capabilities, the READ(10) that clears the power-on unit
# attention, INQUIRY and the identity query of the drive check), judges the
# older firmware in need of an update and shows the agreement; declining it
# ends the program without touching the drive again.
# timeout: 180
# shellcheck shell=bash
. "$E2E_ROOT/e2e/ntdriver/scenario.sh"

begin winxp en
qkvdrive_install --revision 1A12
install_program
start_program

title=$T_AGREEMENT_TITLE
wait_window "$title" 60
screenshot agreement
expect_log_line 'capabilities limit 65536'
expect_eq "$(qkvdrive_cdbs | tr '\n' ',')" \
  "12 00 00 00 2C 00,28 00 00 00 00 10 00 00 01 00,28 00 00 00 00 10 00 00 01 00,12 00 00 00 2C 00,1D 00 00 00 08 00,1C 00 00 00 10 00," \
  "pass-through requests of the scan and the drive check"
expect_log_line 'ptd cdb 28 00 00 00 00 10 00 00 01 00 in 2048 -> check 6/29/00 moved 0'
expect_log_line 'ptd cdb 1D 00 00 00 08 00 out 8 page 88 40/00 length 0004 -> good moved 8'

click "$title" "$IDCANCEL"
wait_program_exit 30
expect_eq "$(qkvdrive_cdbs | wc -l)" 6 "pass-through requests after declining"

# The NT road's simulated drive without the real program: the qkvdrive test
# driver loads at a cold start, takes drive letter E: over from Wine's mount
# manager, answers the capabilities query and pass-through requests across
# processes, keeps its new firmware across the end of the session, refuses a
# block page above a smaller transfer limit, and sits on the second of two
# CD-ROM letters.
# timeout: 240
# shellcheck shell=bash
. "$E2E_ROOT/e2e/ntdriver/scenario.sh"

begin winxp en
qkvdrive_install --revision 1A12

# Cold start: the service manager loads the driver before ptcheck runs.
qkvdrive_ptcheck --flash 1A14 || fail "ptcheck failed on E:"
expect_ptcheck_line 'drive type E: 5'
expect_ptcheck_line 'drive type E:\ 5'
expect_ptcheck_line 'capabilities ok returned 24 limit 65536'
expect_ptcheck_line 'inquiry ok returned 72 status 00'
expect_ptcheck_line 'inquiry type 05 identification "VANTRIX OPTIC-RW QK-44101A12"'
expect_ptcheck_line 'inquiry block beyond the reply untouched'
expect_ptcheck_line 'read10 #1 ok returned 72 status 02 sense 6/29/00'
expect_ptcheck_line 'read10 #2 ok returned 72 status 00'
expect_ptcheck_line 'flash done'
expect_log_line 'start: fresh drive, revision 1A12'
expect_log_line 'drive letter linked: 00000000'
expect_log_line 'ptd cdb 1D 00 00 80 08 00 out 32776 page 88 C0/01 length 8004 -> good moved 32776'
expect_eq "$(qkvdrive_cdbs | tr '\n' ',')" \
  "12 00 00 00 2C 00,28 00 00 00 00 00 00 00 01 00,28 00 00 00 00 00 00 00 01 00,1D 00 00 00 08 00,1D 00 00 00 08 00,1D 00 00 80 08 00,1D 00 00 00 08 00," \
  "logged CDBs"

# The session ends with the last process; the next one starts the driver
# afresh from its state file.
session_ended
qkvdrive_ptcheck || fail "ptcheck failed after the session ended"
expect_ptcheck_line 'inquiry type 05 identification "VANTRIX OPTIC-RW QK-44101A14"'
expect_ptcheck_line 'read10 #1 ok returned 72 status 02 sense 6/29/00'
expect_log_line 'start: saved state taken, revision 1A14, received blocks 1'

# A smaller transfer limit: the driver refuses the 8008h-byte block page as a
# port driver does, and the caller sees ERROR_INVALID_PARAMETER.
session_ended
qkvdrive_install --limit 16384 --keep-state
expect_status 1 qkvdrive_ptcheck --flash 1A15
expect_ptcheck_line 'capabilities ok returned 24 limit 16384'
expect_ptcheck_line 'flash block 1 failed error 87'
expect_log_line 'out 32776 refused: data length above the transfer limit'

# Two CD-ROM letters, the drive on the second: E: is Wine's own empty CD-ROM
# drive, which opens but answers no pass-through request.
session_ended
qkvdrive_install --letter F --cdrom E
expect_status 1 qkvdrive_ptcheck E
expect_ptcheck_line 'drive type E: 5'
expect_ptcheck_line 'capabilities failed error 50'
expect_ptcheck_line 'inquiry failed error 50'
qkvdrive_ptcheck F || fail "ptcheck failed on F:"
expect_ptcheck_line 'drive type F: 5'
expect_ptcheck_line 'inquiry type 05 identification "VANTRIX OPTIC-RW QK-44101A12"'
log "nt-ptcheck passed"

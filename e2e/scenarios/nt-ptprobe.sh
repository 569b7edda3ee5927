# The pass-through transport on the real Win32 seam (ptprobe.exe, winxp):
# without a CD-ROM letter the scan lists nothing; a letter that Wine reports
# as a CD-ROM drive but whose device answers no pass-through request is left
# out, and the failure text carries Wine's own system message line; behind
# the qkvdrive test driver, on the second of two CD-ROM letters, the drive is
# listed and answers INQUIRY and the vendor identity query.
# timeout: 240
# shellcheck shell=bash
. "$E2E_ROOT/e2e/ntdriver/scenario.sh"
. "$E2E_ROOT/e2e/ptprobe/scenario.sh"

begin winxp en

ptprobe || fail "ptprobe failed without a CD-ROM letter"
expect_ptprobe_line 'count 0'
expect_ptprobe_line 'last error ""'

mkdir -p "$E2E_WORK/empty-cdrom"
cdrom_letter E "$E2E_WORK/empty-cdrom"
ptprobe || fail "ptprobe failed with an empty CD-ROM letter"
expect_ptprobe_line 'count 0'
expect_ptprobe_line 'last error "Error opening . Error: 50\nRequest not supported.\r\n\n"'

session_ended
qkvdrive_install --letter F --cdrom E
ptprobe identify || fail "ptprobe could not identify the drive on F:"
expect_ptprobe_line 'count 1'
expect_ptprobe_line 'entry 0 "F:   VANTRIX OPTIC-RW QK-44101A12"'
expect_ptprobe_line 'inquiry 01 revision "1A12"'
expect_ptprobe_line 'identity 01 tag "pm" level 20'
expect_log_line 'ptd cdb 12 00 00 00 2C 00 in 44'
log "nt-ptprobe passed"

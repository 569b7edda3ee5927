# The complete update across restarts on the NT road, in English: the first
# start shows the agreement and the reboot notice, changes and journals the
# Windows XP test machine's settings, writes the resume entry (quoted: the
# folder has a blank), the restart marker and the profile values, and asks
# for a restart; the second start comes from the Run entry, shows the
# warning notice and the main window with the drive (1A12, update 1A14),
# runs the download through the test driver (with the 122-second wait
# between eject and the first prepare page) while the progress bar grows,
# ends with "Update Complete." and the end notice, restores every setting
# byte for byte, removes its per-user keys and asks for the final restart;
# afterwards the drive carries 1A14 and the next start finds nothing to do.
# The driver's request log proves the command sequence of each start.
# timeout: 600
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin winxp en
roads_update_across_restarts
log "nt-update-en passed"

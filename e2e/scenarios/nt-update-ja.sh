# The complete update across restarts on the NT road of a Japanese Windows
# XP (code page 932): the same two starts as nt-update-en with the Japanese
# notices (resources 141, 135, 139, 137), the Japanese label and captions of
# the main window and its Japanese status texts, the same journal, restore
# and command sequence, and the Japanese message at the start after the
# final restart.
# timeout: 600
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin winxp ja
roads_update_across_restarts
log "nt-update-ja passed"

# The complete two-start update of the real program on a Japanese Windows Me
# (4.90, the 9x road through the test ASPI layer): the same road as on
# Windows 98 (roads98-update-en), on the other 9x release the program names:
# the power check, the session-wide "VOVARE" mutex, no shutdown privilege,
# the journal of the one-byte flags, the restart, the resumed update, the
# restore byte for byte and the start after the final restart.
# timeout: 420
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin winme ja
roads_update_across_restarts

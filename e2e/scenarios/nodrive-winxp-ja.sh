# The real program on a Japanese Windows XP with no optical drive: the
# not-found message in Japanese with the model filled in, and nothing
# changed in the registry.
# timeout: 120
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin winxp ja
roads_no_drive not-found

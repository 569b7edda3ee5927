# The real program on Windows XP (the pass-through road) with no optical
# drive at all: "Target CD-Drive not found, ..." with the model filled in,
# and nothing changed in the registry.
# timeout: 120
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin winxp en
roads_no_drive not-found

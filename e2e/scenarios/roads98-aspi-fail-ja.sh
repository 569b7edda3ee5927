# The real program on a Japanese Windows 98 with Wine's own ASPI layer (no
# host adapters): both messages in Japanese, the registry left as it was.
# timeout: 120
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin win98 ja
roads_no_drive aspi-fail

# The real program on Windows 98 with Wine's own ASPI layer, which reports no
# host adapters: the program says that ASPI did not initialise, then that no
# target drive was found, and ends; it leaves the registry as it found it.
# timeout: 120
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin win98 en
roads_no_drive aspi-fail

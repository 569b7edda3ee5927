# The complete two-start update of the real program on Windows 98 (the ASPI
# road) on a Japanese system (code page 932): the same road as
# roads98-update-en, with every notice, status text and message in Japanese
# and the window titles in English.
# timeout: 420
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin win98 ja
roads_update_across_restarts

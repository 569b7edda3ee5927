# The complete two-start update of the real program on Windows 98 (the ASPI
# road) on a Japanese system (code page 932): the same road as
# roads98-update-en, with every notice, status text and message in Japanese
# and the window titles in English. The machine differs from the English
# one in two ways that a 98 SE machine may show: the drive's device key holds
# AutoInsertNotification as the two bytes 01 00 (journalled as its first
# byte, 00 00 during the update, 01 00 again after it), and the test ASPI
# layer lies beside the program while the system folder holds only Wine's
# own, which cannot serve the drive (so the update runs only when the program
# loads the layer from its own folder first).
# timeout: 420
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin win98 ja
ROADS_TWO_BYTE_FLAG=1
ROADS_LAYER_BESIDE=1
roads_update_across_restarts

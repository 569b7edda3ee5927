# The complete two-start update of the real program on Windows 98 (the ASPI
# road), in English: the 98 SE machine's settings are changed and journalled,
# the program registers itself in the Run key and asks for a restart; the
# boot after it starts the program from that entry, which runs the update of
# the virtual drive from 1A12 to 1A14, restores every setting byte for byte,
# removes its keys and asks for the final restart; after it the drive reports
# 1A14 and a new start finds the firmware current. The ASPI layer's request
# log proves the command sequence and the 122 s pause after the eject.
# timeout: 420
# shellcheck shell=bash
. "$E2E_ROOT/e2e/harness/roads-lib.sh"

begin win98 en
roads_update_across_restarts

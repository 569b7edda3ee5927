# The main update window (resource 102) on an English system.
# timeout: 240
begin winxp en
source "$E2E_ROOT/e2e/scenarios/ui-checks.inc"
source "$E2E_ROOT/e2e/scenarios/ui-update.inc"
START_TEXT=$'The firmware update takes about 3 minutes.\r\nDuring the update, do NOT run other applications, shut down, or restart your PC.\r\nDoing so may permanently damage your CD drive.'
END_TEXT=$'Firmware update complete. \r\nRetrieves setting and system restart now.'
CANCEL_TEXT='Retrieves setting and system restart now.'
check_update_window "CD-Drive" "Start Update" "CANCEL" "Now Updating..." "Update Complete." \
  "Not Support." 113 111 109

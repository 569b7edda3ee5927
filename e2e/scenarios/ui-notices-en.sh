# The English notices (resources 132, 133, 136, 138, 140) on an English
# system: texts, hidden cancel buttons, Escape ignored, the shutdown guard,
# Enter on the default button; screenshots of each.
# timeout: 240
begin winxp en
source "$E2E_ROOT/e2e/scenarios/ui-checks.inc"
source "$E2E_ROOT/e2e/scenarios/ui-notices.inc"

check_notice warning 102 "Close all applications before updating firmware." "Button1"
check_notice cancel 109 "Retrieves setting and system restart now." "Button1"
check_notice end 111 $'Firmware update complete. \r\nRetrieves setting and system restart now.' ""
check_notice start 113 $'The firmware update takes about 3 minutes.\r\nDuring the update, do NOT run other applications, shut down, or restart your PC.\r\nDoing so may permanently damage your CD drive.' ""
check_notice reboot 105 $'The system needs to be restarted to continue the firmware update.\r\nFollow the update instructions that appear after restarting.' ""
check_notice_ok_closes
check_reboot_focus

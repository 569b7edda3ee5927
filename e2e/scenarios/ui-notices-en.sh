# The English notices (resources 132, 133, 136, 138, 140) on an English
# system: texts, hidden cancel buttons, Escape ignored, the shutdown guard,
# Enter on the default button; screenshots of each.
# timeout: 240
begin winxp en
source "$E2E_ROOT/e2e/scenarios/ui-checks.inc"
source "$E2E_ROOT/e2e/scenarios/ui-notices.inc"

check_notices
check_reboot_focus

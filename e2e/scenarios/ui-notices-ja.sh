# The Japanese notices (resources 134, 135, 137, 139, 141) under code page
# 932: texts, the English title, hidden cancel buttons, Escape ignored, the
# shutdown guard, Enter on the default button; screenshots of each.
# timeout: 240
begin winxp ja
source "$E2E_ROOT/e2e/scenarios/ui-checks.inc"
source "$E2E_ROOT/e2e/scenarios/ui-notices.inc"
japanese_font_substitutes

check_notices
check_reboot_focus

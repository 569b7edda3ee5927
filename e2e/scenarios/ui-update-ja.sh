# The main update window (resource 102) under code page 932: Japanese label,
# captions, status texts and notices; the title stays English.
# timeout: 240
begin winxp ja
source "$E2E_ROOT/e2e/scenarios/ui-checks.inc"
source "$E2E_ROOT/e2e/scenarios/ui-update.inc"
japanese_font_substitutes
check_update_window

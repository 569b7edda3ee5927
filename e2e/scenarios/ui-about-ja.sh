# The about box (resource 100) under code page 932: still English.
# timeout: 120
begin winxp ja
source "$E2E_ROOT/e2e/scenarios/ui-checks.inc"
japanese_font_substitutes
check_about

# The main update window (resource 102) on an English system.
# timeout: 240
begin winxp en
source "$E2E_ROOT/e2e/scenarios/ui-checks.inc"
source "$E2E_ROOT/e2e/scenarios/ui-update.inc"
check_update_window

# The about box (resource 100) on an English system.
# timeout: 120
begin winxp en
source "$E2E_ROOT/e2e/scenarios/ui-checks.inc"
check_about

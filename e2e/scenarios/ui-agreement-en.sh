# The agreement on an English system (resource 131).
# timeout: 240
begin winxp en
source "$E2E_ROOT/e2e/scenarios/ui-checks.inc"
source "$E2E_ROOT/e2e/scenarios/ui-agreement.inc"
check_agreement 2 " Please read this instruction carefully"

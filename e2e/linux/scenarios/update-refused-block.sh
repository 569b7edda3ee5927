# A drive that refuses block 3 of the download (CHECK CONDITION 5/26h/00):
# the update stops there with the "failed" exit code and message (English
# and Japanese), sends nothing after the refused page, and the drive keeps
# its old firmware: a --check afterwards still offers the update.
# timeout: 330
# variants: en ja
. "$GUEST_ROOT/e2e/linux/scenarios/requests.inc"

guest() {
  locale=C.UTF-8
  [ "$VARIANT" = ja ] && locale=ja_JP.UTF-8
  step update --env LANG=$locale qk4410upd --yes
  step check-after --env LANG=$locale qk4410upd --check
}

boot "--revision 1A12 --no-medium --fail-page C0:03"

# The whole update of a drive with firmware 1A12 to the carried 1A14 in a
# real kernel: in English by a user of group cdrom (the vendor commands pass
# on the sg node opened read-write), in Japanese by root. Checks the exit
# code and every printed line, the drive's requests command by command with
# the real waits between them (122 s after the eject, 3 s after prepare 1,
# 0.5 s after prepare 2, 2 s after the finish page), the blocks the drive
# received against the carried image, the drive's new firmware, and that a
# second --check (and its JSON) reports the drive current.
# timeout: 330
# variants: en ja
. "$GUEST_ROOT/e2e/linux/scenarios/requests.inc"

guest() {
  if [ "$VARIANT" = ja ]; then
    step update --env LANG=ja_JP.UTF-8 qk4410upd --yes
    step check-after --env LANG=ja_JP.UTF-8 qk4410upd --check
  else
    step update --as cdromuser qk4410upd --yes
    step check-after --as cdromuser qk4410upd --check
  fi
  step check-json qk4410upd --check --json
}

boot "--revision 1A12 --no-medium"

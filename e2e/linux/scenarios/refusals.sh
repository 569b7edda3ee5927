# Refusals before the drive is written, in one guest: a disc in the drive;
# a transfer limit below the 8008h bytes of a block page; a user without
# group access; a user who may open only the sr node; no sg module. Each in
# English and Japanese, with the exit code, the messages and the drive's
# requests (no download command).
# timeout: 150
. "$GUEST_ROOT/e2e/linux/scenarios/requests.inc"

guest() {
  for lang in en ja; do
    locale=C.UTF-8
    [ $lang = ja ] && locale=ja_JP.UTF-8
    step disc-$lang --env LANG=$locale qk4410upd --yes
  done
  step list-plain --as plain qk4410upd --list
  for lang in en ja; do
    locale=C.UTF-8
    [ $lang = ja ] && locale=ja_JP.UTF-8
    step plain-$lang --as plain --env LANG=$locale qk4410upd --yes
  done
  chgrp root /dev/sg0
  for lang in en ja; do
    locale=C.UTF-8
    [ $lang = ja ] && locale=ja_JP.UTF-8
    step sr-only-$lang --as cdromuser --env LANG=$locale qk4410upd --yes
  done
  chgrp cdrom /dev/sg0
  # The guest cannot lower the limit the kernel applies to SG_IO (tcm_loop
  # fixes it): the program is shown a smaller one in the sysfs file it reads.
  echo 16 >/tmp/max_hw_sectors_kb
  mount --bind /tmp/max_hw_sectors_kb /sys/block/sr0/queue/max_hw_sectors_kb
  for lang in en ja; do
    locale=C.UTF-8
    [ $lang = ja ] && locale=ja_JP.UTF-8
    step limit-$lang --env LANG=$locale qk4410upd --yes
  done
  step limit-json qk4410upd --check --json
  umount /sys/block/sr0/queue/max_hw_sectors_kb
  rmmod sg
  for lang in en ja; do
    locale=C.UTF-8
    [ $lang = ja ] && locale=ja_JP.UTF-8
    step no-sg-$lang --env LANG=$locale qk4410upd --yes
  done
}

boot "--revision 1A12"

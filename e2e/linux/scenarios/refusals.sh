# Refusals before the drive is written, in one guest: a disc in the drive;
# a transfer limit below the 8008h bytes of a block page; a user without
# group access; a user who may open only the sr node; no sg module. Each in
# English and Japanese, with the exit code, the messages and the drive's
# requests (no download command); --check refused by the same rules. A
# FIFO another user planted in /run/lock stops none of them; a log path
# another user planted in /tmp (a link to root's file, a FIFO) is refused
# and nothing is written through it.
# timeout: 150
. "$GUEST_ROOT/e2e/linux/scenarios/requests.inc"

# guest_in_both NAME [--as USER] COMMAND...: the step NAME-en in English,
# then NAME-ja in Japanese.
guest_in_both() {
  both=$1
  shift
  for lang in en ja; do
    locale=C.UTF-8
    [ $lang = ja ] && locale=ja_JP.UTF-8
    step "$both-$lang" --env LANG=$locale "$@"
  done
}

guest() {
  # A user with no access to the drive plants a FIFO where a lock file could
  # be looked for: no run opens it (one that did would hang there).
  su -s /bin/sh plain -c "mkfifo /run/lock/qk4410upd.lock"
  guest_in_both disc qk4410upd --yes
  # Log paths another user planted: a link to root's file in the sticky /tmp
  # (the kernel itself refuses to create through it there) and in a folder
  # of that user's own (where only the program's refusal stands), a FIFO.
  echo kept >/tmp/victim
  su -s /bin/sh plain -c "ln -s /tmp/victim /tmp/qk.log; mkfifo /tmp/qk.fifo;
    mkdir /tmp/plain; ln -s /tmp/victim /tmp/plain/qk.log"
  step log-link-tmp qk4410upd --yes --log /tmp/qk.log
  step log-link qk4410upd --yes --log /tmp/plain/qk.log
  step log-fifo qk4410upd --list --log /tmp/qk.fifo
  step victim cat /tmp/victim
  # A user of group cdrom takes the lock on the drive's node as root does.
  step disc-group --as cdromuser qk4410upd --yes
  # The check asks the same rules and answers as the update.
  step disc-check qk4410upd --check
  step list-plain --as plain qk4410upd --list
  guest_in_both plain --as plain qk4410upd --yes
  # As where sg nodes belong to group disk and the sr node to cdrom.
  chgrp disk /dev/sg0
  guest_in_both sr-only --as cdromuser qk4410upd --yes
  chgrp cdrom /dev/sg0
  # The guest cannot lower the limit the kernel applies to SG_IO (tcm_loop
  # fixes it): the program is shown a smaller one in the sysfs file it reads.
  echo 16 >/tmp/max_hw_sectors_kb
  mount --bind /tmp/max_hw_sectors_kb /sys/block/sr0/queue/max_hw_sectors_kb
  guest_in_both limit qk4410upd --yes
  step limit-json qk4410upd --check --json
  umount /sys/block/sr0/queue/max_hw_sectors_kb
  rmmod sg
  guest_in_both no-sg qk4410upd --yes
}

# expect STEP EXIT STDERR [REQUESTS]: one refusal; nothing on standard output.
expect() {
  expect_exit "$1" "$2"
  expect_out "$1" ""
  expect_err "$1" "$3"
  expect_requests "$1" "${4:-}"
}
NO_GROUP_EN="  /dev/sg0 belongs to group '%s': add your user to that group and log in again, or run as root."
NO_GROUP_JA="  /dev/sg0 はグループ '%s' に属しています。ユーザーをこのグループに追加して再ログインするか、root で実行して下さい。"
ROOT_HINT_EN="  The update's vendor commands pass only on the sg node opened read-write; the kernel refuses them on the sr node unless the program runs as root or with CAP_SYS_RAWIO."
ROOT_HINT_JA="  アップデートのベンダーコマンドは、読み書き可能で開いた sg ノードでのみ通ります。sr ノードでは、root または CAP_SYS_RAWIO で実行しない限りカーネルが拒否します。"
# shellcheck disable=SC2059 # the group is the format's one argument
no_group() { printf "$1" "$2"; }

boot "--revision 1A12"

# A planted log path is refused before anything else; the file behind the
# link is left as it was.
expect log-link-tmp 1 "qk4410upd: cannot open the log file /tmp/qk.log: Permission denied"
expect log-link 1 "qk4410upd: cannot open the log file /tmp/plain/qk.log: it is a symbolic link"
expect log-fifo 1 "qk4410upd: cannot open the log file /tmp/qk.fifo: it is not a regular file"
expect_exit victim 0
expect_out victim "kept"

# A disc: refused after the exclusive open, before any download command.
expect_exit disc-en 6
expect_err disc-en "qk4410upd: refused: there is a disc in /dev/sr0. Take it out and try again."
expect_requests_then disc-en "$FIND_AND_CHECK
$OPEN_SR_WITH_MEDIUM
00 00 00 00 00 00 none 0 -> good moved 0" "$CLOSE_SR"
expect_exit disc-ja 6
expect_err disc-ja "qk4410upd: 中止: /dev/sr0 にディスクが入っています。ディスクを取り出してからやり直して下さい。"
# The second open finds the same disc: no new table of contents.
expect_requests_then disc-ja "$FIND_AND_CHECK
4A 01 00 00 10 00 00 00 08 00 in 8 -> check 5/20/00 moved 0
00 00 00 00 00 00 none 0 -> good moved 0
00 00 00 00 00 00 none 0 -> good moved 0" "$CLOSE_SR"

for s in disc-group disc-check; do
  expect_exit $s 6
  expect_out $s ""
  expect_err $s "qk4410upd: refused: there is a disc in /dev/sr0. Take it out and try again."
  expect_requests_then $s "$FIND_AND_CHECK
4A 01 00 00 10 00 00 00 08 00 in 8 -> check 5/20/00 moved 0
00 00 00 00 00 00 none 0 -> good moved 0
00 00 00 00 00 00 none 0 -> good moved 0" "$CLOSE_SR"
done

# No group access: the list names it, the update says which group.
expect_exit list-plain 0
expect_err list-plain ""
expect_requests list-plain ""
expect_out list-plain "DEVICE      SG          VENDOR    PRODUCT           REV   VERDICT
/dev/sr0    /dev/sg0    VANTRIX   OPTIC-RW QK-4410  1A12  No access: Permission denied"
expect plain-en 7 "qk4410upd: /dev/sr0: cannot open its sg node /dev/sg0: Permission denied
$(no_group "$NO_GROUP_EN" cdrom)
$ROOT_HINT_EN"
expect plain-ja 7 "qk4410upd: /dev/sr0: sg ノード /dev/sg0 を開けません: Permission denied
$(no_group "$NO_GROUP_JA" cdrom)
$ROOT_HINT_JA"
# Only the sr node reachable (the sg node in group disk, the user not).
expect sr-only-en 7 "qk4410upd: /dev/sr0: cannot open its sg node /dev/sg0: Permission denied
$(no_group "$NO_GROUP_EN" disk)
$ROOT_HINT_EN"
expect sr-only-ja 7 "qk4410upd: /dev/sr0: sg ノード /dev/sg0 を開けません: Permission denied
$(no_group "$NO_GROUP_JA" disk)
$ROOT_HINT_JA"

# A limit below one block page: refused before the exclusive open.
expect limit-en 1 "qk4410upd: /dev/sr0: one command may move at most 16384 bytes on this drive (sysfs queue/max_hw_sectors_kb, max_segments), but the update needs 32776 bytes per command; nothing was changed." \
  "$FIND_AND_CHECK"
expect limit-ja 1 "qk4410upd: /dev/sr0: このドライブでは 1 コマンドで最大 16384 バイトしか転送できません（sysfs queue/max_hw_sectors_kb, max_segments）。アップデートには 1 コマンドあたり 32776 バイトが必要です。何も変更していません。" \
  "$FIND_AND_CHECK"
# The check refuses as the update does, and names the rule in its JSON.
expect_exit limit-json 1
expect_requests limit-json "$FIND_AND_CHECK"
expect_eq "$(json_field limit-json "['transfer_limit']")" 16384 "--check --json transfer limit"
expect_eq "$(json_field limit-json "['verdict']")" update-available "--check --json verdict"
expect_eq "$(json_field limit-json "['refused']")" "/dev/sr0: one command may move at most 16384 bytes on this drive (sysfs queue/max_hw_sectors_kb, max_segments), but the update needs 32776 bytes per command; nothing was changed." \
  "--check --json refusal"

# Without the sg module.
expect no-sg-en 7 "qk4410upd: /dev/sr0: the drive has no sg node: load the sg module (modprobe sg)
$ROOT_HINT_EN"
expect no-sg-ja 7 "qk4410upd: /dev/sr0: このドライブには sg ノードがありません。sg モジュールを読み込んで下さい（modprobe sg）
$ROOT_HINT_JA"
expect_eq "$(handler_end)" "end: revision 1A12, tag pm, level 20, flashes 0, received blocks 0" \
  "the drive's firmware at the end"

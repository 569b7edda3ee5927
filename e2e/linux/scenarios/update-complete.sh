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

LEFT="1:55 1:42 1:29 1:17 1:04 0:51 0:38 0:26 0:13 0:00"
progress() {
  local percent=10 left
  for left in $LEFT; do
    if [ "$GUEST_VARIANT" = ja ]; then echo "$percent%、残り $left"; else echo "$percent%, $left left"; fi
    percent=$((percent + 10))
  done
}
if [ "$GUEST_VARIANT" = ja ]; then
  OUT="使用条件は承諾済みです（--yes）。
アップデートには約 3 分かかります。終了するまでコンピュータ及びドライブの電源を切ったり、システムをリセットしたりしないで下さい。
/dev/sr0 をファームウェア 1A12 から 1A14 にアップデートします。アップデート中…
$(progress)
アップデート終了。/dev/sr0 のファームウェアは 1A14 になりました。"
  ERR="qk4410upd: 注意: logind が応答しません（system bus: No such file or directory）。アップデート中のスリープやシャットダウンを防げません。"
  CURRENT="/dev/sr0: VANTRIX OPTIC-RW QK-4410 ファームウェア 1A14: ファームウェアのアップデートは不要です。"
else
  OUT="The terms of use are accepted (--yes).
The update takes about 3 minutes. Do not switch off the computer or the drive and do not reset the system until it has finished.
Updating /dev/sr0 from firmware 1A12 to 1A14. Now Updating...
$(progress)
Update Complete. /dev/sr0 now reports firmware 1A14."
  ERR="qk4410upd: note: no logind answered (system bus: No such file or directory): sleep and shutdown are not blocked during the update."
  CURRENT="/dev/sr0: VANTRIX OPTIC-RW QK-4410 firmware 1A14: Unnecessary Firmware Update Drive."
fi

expect_exit update 0
expect_out update "$OUT"
expect_err update "$ERR"
expect_requests_then update "$FIND_AND_CHECK
$CLAIM_EMPTY
$SELECT_AND_DOWNLOAD" "$AFTER_DOWNLOAD"
expect_wait update "1B 00 00 00 02 00" "page 88 F0/00" 122
expect_wait update "page 88 F0/00" "page 88 F0/FF" 3
expect_wait update "page 88 F0/FF" "page 88 C0/01" 0.5
expect_wait update "page 88 C0/00" "4A 01 00 00 10" 2
expect_received_firmware
expect_eq "$(handler_end)" "end: revision 1A14, tag pm, level 20, flashes 1, received blocks 6" \
  "the drive's firmware at the end"

expect_exit check-after 3
expect_out check-after "$CURRENT"
expect_requests check-after "$FIND_AND_CHECK"
expect_exit check-json 3
expect_eq "$(json_field check-json "['verdict']")" current "--check --json verdict after the update"
expect_eq "$(json_field check-json "['revision']")" 1A14 "--check --json revision after the update"

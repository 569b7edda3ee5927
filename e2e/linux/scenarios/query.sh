# --list and --check (plain, Japanese and JSON) on a drive whose firmware
# is current, on a drive of another model and on a machine without an
# optical drive: exit codes, every printed line, the parsed JSON, and the
# drive's requests command by command (none but the finding and the check:
# nothing is written). A drive whose vendor field holds an escape sequence
# and bytes from 80h up is shown as printable ASCII: its own INQUIRY reply
# through SG_IO carries the bytes as they are, the kernel's copy in sysfs
# (read where the sg node cannot be opened) has blanks for them.
# timeout: 120
# variants: current other-model no-drive device-bytes
. "$GUEST_ROOT/e2e/linux/scenarios/requests.inc"

guest() {
  for lang in en ja; do
    locale=C.UTF-8
    [ $lang = ja ] && locale=ja_JP.UTF-8
    step list-$lang --env LANG=$locale qk4410upd --list
    step check-$lang --env LANG=$locale qk4410upd --check
    step check-sr0-$lang --env LANG=$locale qk4410upd --check /dev/sr0
  done
  step list-json qk4410upd --list --json
  step check-json qk4410upd --check --json
  if [ "$VARIANT" = device-bytes ]; then
    # Without access to the sg node the list shows what sysfs holds.
    step list-sysfs-json --as plain qk4410upd --list --json
    step sysfs-vendor od -An -tx1 /sys/block/sr0/device/vendor
  fi
}

# expect STEP EXIT STDOUT STDERR REQUESTS: one row of the table below.
expect() {
  expect_exit "$1" "$2"
  expect_out "$1" "$3"
  expect_err "$1" "$4"
  expect_requests "$1" "$5"
}

HEADER_EN="DEVICE      SG          VENDOR    PRODUCT           REV   VERDICT"
HEADER_JA="デバイス    SG          ベンダー  製品              REV   判定"
ROW="/dev/sr0    /dev/sg0    VANTRIX "
INQUIRY="12 00 00 00 2C 00 in 44 -> good moved 44"
case "$GUEST_VARIANT" in
  current)
    boot "--revision 1A14 --no-medium"
    CURRENT_EN="Unnecessary Firmware Update Drive."
    CURRENT_JA="ファームウェアのアップデートは不要です。"
    expect list-en 0 "$HEADER_EN
$ROW  OPTIC-RW QK-4410  1A14  $CURRENT_EN" "" "$FIND_AND_CHECK"
    expect list-ja 0 "$HEADER_JA
$ROW  OPTIC-RW QK-4410  1A14  $CURRENT_JA" "" "$FIND_AND_CHECK"
    for s in check check-sr0; do
      expect $s-en 3 "/dev/sr0: VANTRIX OPTIC-RW QK-4410 firmware 1A14: $CURRENT_EN" "" \
        "$FIND_AND_CHECK"
      expect $s-ja 3 "/dev/sr0: VANTRIX OPTIC-RW QK-4410 ファームウェア 1A14: $CURRENT_JA" "" \
        "$FIND_AND_CHECK"
    done
    expect_exit list-json 0
    expect_exit check-json 3
    expect_eq "$(json_field list-json "['drives'][0]['verdict']")" current "--list --json verdict"
    expect_eq "$(json_field list-json "['drives'][0]['revision']")" 1A14 "--list --json revision"
    expect_eq "$(json_field check-json "['verdict']")" current "--check --json verdict"
    expect_eq "$(json_field check-json "['carried']")" 1A14 "--check --json carried"
    expect_eq "$(json_field check-json "['sg']")" /dev/sg0 "--check --json sg node"
    expect_requests check-json "$FIND_AND_CHECK"
    ;;
  other-model)
    boot "--product OPTIC-RW_QK-4420 --no-medium"
    # Found by its INQUIRY, never sent a vendor command.
    expect list-en 0 "$HEADER_EN
$ROW  OPTIC-RW QK-4420  1A12  Not Support." "" "$INQUIRY"
    expect list-ja 0 "$HEADER_JA
$ROW  OPTIC-RW QK-4420  1A12  サポートしないCD ドライブです。" "" "$INQUIRY"
    expect check-en 4 "" "qk4410upd: no OPTIC-RW QK-4410 found" "$INQUIRY"
    expect check-ja 4 "" "qk4410upd: OPTIC-RW QK-4410 が見つかりません" "$INQUIRY"
    expect check-sr0-en 5 "" \
      "qk4410upd: /dev/sr0: VANTRIX OPTIC-RW QK-4420 is not the OPTIC-RW QK-4410: Not Support." \
      "$INQUIRY"
    expect check-sr0-ja 5 "" \
      "qk4410upd: /dev/sr0: VANTRIX OPTIC-RW QK-4420 は OPTIC-RW QK-4410 ではありません: サポートしないCD ドライブです。" \
      "$INQUIRY"
    expect_exit list-json 0
    expect_eq "$(json_field list-json "['drives'][0]['verdict']")" not-supported \
      "--list --json verdict"
    expect_eq "$(json_field list-json "['drives'][0]['product']")" "OPTIC-RW QK-4420" \
      "--list --json product"
    expect check-json 4 '{"device": null, "verdict": "not-found", "error": "no OPTIC-RW QK-4410 found"}' \
      "qk4410upd: no OPTIC-RW QK-4410 found" "$INQUIRY"
    expect_eq "$(json_field check-json "['verdict']")" not-found "--check --json verdict"
    ;;
  no-drive)
    boot none
    for s in list check; do
      expect $s-en 4 "" "qk4410upd: no optical drive found" ""
      expect $s-ja 4 "" "qk4410upd: 光ディスクドライブが見つかりません" ""
    done
    expect check-sr0-en 4 "" "qk4410upd: /dev/sr0: no such device" ""
    expect check-sr0-ja 4 "" "qk4410upd: /dev/sr0: そのようなデバイスはありません" ""
    expect list-json 4 '{"drives": []}' "qk4410upd: no optical drive found" ""
    expect_eq "$(json_field list-json "['drives']")" "[]" "--list --json drives"
    expect check-json 4 '{"device": null, "verdict": "not-found", "error": "no optical drive found"}' \
      "qk4410upd: no optical drive found" ""
    expect_eq "$(json_field check-json "['error']")" "no optical drive found" "--check --json error"
    ;;
  device-bytes)
    # ESC [31m, CSI (9Bh), FFh, "X": eight bytes no terminal may be sent.
    boot "--vendor $(printf '\033[31m\233\377X') --no-medium"
    # Every output valid UTF-8 without a control character but the line end.
    for s in list-en list-ja check-en check-ja list-json check-json list-sysfs-json; do
      python3 -c '
import sys, unicodedata
for name in sys.argv[1:]:
    text = open(name, "rb").read().decode("utf-8")
    if any(unicodedata.category(c) == "Cc" and c != "\n" for c in text):
        sys.exit(1)' "$RESULTS/$s.out" "$RESULTS/$s.err" ||
        fail "$s: a control character or a byte that is not UTF-8 reached the output"
    done
    # Of another vendor than VANTRIX, the drive is another model.
    expect_line list-en out "/dev/sr0    /dev/sg0    ?[31m??X  OPTIC-RW QK-4410  1A12  Not Support."
    expect_eq "$(json_field list-json "['drives'][0]['vendor']")" "?[31m??X" "--list --json vendor"
    expect_line check-sr0-en err \
      "qk4410upd: /dev/sr0: ?[31m??X OPTIC-RW QK-4410 is not the OPTIC-RW QK-4410: Not Support."
    # The kernel's copy: it turns every such byte into a blank itself.
    expect_out sysfs-vendor " 20 5b 33 31 6d 20 20 58 0a"
    expect_eq "$(json_field list-sysfs-json "['drives'][0]['vendor']")" " [31m  X" \
      "--list --json vendor from sysfs"
    ;;
esac

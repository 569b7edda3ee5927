# The kernel's SCSI stack as the console program meets it, shown with
# sg3-utils' sg_raw: the commands of the attach and of an open and close of
# the sr node; vendor commands from a user of group cdrom pass on the sg
# node opened read-write and are filtered (EPERM, nothing reaches the drive)
# on the sg node opened read-only and on the sr node; a user outside the
# group cannot open the sg node; the transfer limits of the queue.
# timeout: 120
. "$GUEST_ROOT/e2e/linux/scenarios/requests.inc"

guest() {
  printf '\210\000\000\004\000\100\000\000' >/tmp/query.page
  query="-s 8 -i /tmp/query.page"
  step root-sg sg_raw $query /dev/sg0 1d 00 00 00 08 00
  step root-results sg_raw -r 16 /dev/sg0 1c 00 00 00 10 00
  step group-sg-rw --as cdromuser sg_raw $query /dev/sg0 1d 00 00 00 08 00
  step group-sg-ro --as cdromuser sg_raw -R $query /dev/sg0 1d 00 00 00 08 00
  step group-sr --as cdromuser sg_raw $query /dev/sr0 1d 00 00 00 08 00
  step plain-sg --as plain sg_raw $query /dev/sg0 1d 00 00 00 08 00
  step root-sr-tur sg_raw /dev/sr0 00 00 00 00 00 00
  # The largest data-out transfer the queue takes, and one page more.
  step transfer-1m sgio-probe /dev/sg0 out 1048576 1 3b 05 00 00 00 00 10 00 00 00
  step transfer-1m4k sgio-probe /dev/sg0 out 1052672 1 3b 05 00 00 00 00 10 10 00 00
  # The round trip of the identity query, against the handler's own time.
  step round-trip sgio-probe /dev/sg0 out 8 200 1d 00 00 00 08 00 -- 88 00 00 04 00 40 00 00
  step limits cat /sys/block/sr0/queue/max_hw_sectors_kb /sys/block/sr0/queue/max_sectors_kb \
    /sys/block/sr0/queue/max_segments /sys/block/sr0/queue/max_segment_size
}

boot "--revision 1A12"
expect_eq "$(attach_requests)" "$ATTACH_WITH_MEDIUM" "the kernel's commands at the attach"

for s in root-sg group-sg-rw; do
  expect_exit $s 0
  expect_requests $s "$IDENTITY_QUERY"
done
expect_exit root-results 0
expect_line root-results err \
  " 00     88 00 00 0c 00 40 70 6d  31 41 31 32 00 00 00 20    .....@pm1A12... "
expect_requests root-results "$IDENTITY_RESULTS"

# Filtered: the command never reaches the drive; only the sr node's own
# commands at its open and close do.
for s in group-sg-ro group-sr; do
  [ "$(step_file $s rc)" != 0 ] || fail "$s: the vendor command was not refused"
  expect_line $s err "do_scsi_pt: Operation not permitted"
done
expect_requests group-sg-ro ""
expect_requests_then group-sr "$OPEN_SR_WITH_MEDIUM" "$CLOSE_SR"
[ "$(step_file plain-sg rc)" != 0 ] || fail "plain-sg: opened without group access"
expect_line plain-sg err "/dev/sg0: Permission denied"
expect_requests plain-sg ""

expect_exit root-sr-tur 0
# A second open finds the same disc: no new table of contents.
expect_requests_then root-sr-tur "4A 01 00 00 10 00 00 00 08 00 in 8 -> check 5/20/00 moved 0
00 00 00 00 00 00 none 0 -> good moved 0
00 00 00 00 00 00 none 0 -> good moved 0" "$CLOSE_SR"
# One SG_IO moves up to max_segments (256) pages: 1 MiB reaches the drive
# (which does not know WRITE BUFFER), a page more is refused by the kernel.
# max_sectors_kb (1280) limits the block layer's own requests, not SG_IO.
expect_requests transfer-1m "3B 05 00 00 00 00 10 00 00 00 out 1048576 -> check 5/20/00 moved 0"
expect_out transfer-1m4k "errno 22"
expect_requests transfer-1m4k ""
expect_exit round-trip 0
[ "$(requests round-trip | sort -u)" = "$IDENTITY_QUERY" ] || fail "round-trip: not 200 good queries"
log "round trip through the stack: $(tail -n1 "$RESULTS/round-trip.out"); the handler's own:" \
  "$(grep -A200 '^mark: round-trip' "$RESULTS/requests.log" | sed -n 's/^[0-9.]* \([0-9]*\)us |.*/\1/p' |
    sort -n | awk '{ v[NR] = $1 } END { print "min-us " v[1] " median-us " v[int(NR / 2) + 1] }')"
expect_out limits "32766
1280
256
65536"

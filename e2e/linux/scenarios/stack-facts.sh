# The kernel's SCSI stack as the console program meets it, shown with
# sg_raw: the commands of the attach and of an open and close of the sr
# node; vendor commands from a user of group cdrom pass on the sg node opened
# read-write and are filtered (EPERM) on the sg node opened read-only and on
# the sr node; a user outside the group cannot open the sg node; the
# transfer limits of the queue.
# timeout: 120

guest() {
  printf '\210\000\000\004\000\100\000\000' >/tmp/query.page
  step query-root sg_raw -s 8 -i /tmp/query.page /dev/sg0 1d 10 00 00 08 00
  step results-root sg_raw -r 16 /dev/sg0 1c 00 00 00 10 00
  step query-group-rw --as cdromuser sg_raw -s 8 -i /tmp/query.page /dev/sg0 1d 10 00 00 08 00
  step query-group-ro --as cdromuser sg_raw -R -s 8 -i /tmp/query.page /dev/sg0 1d 10 00 00 08 00
  step query-group-sr --as cdromuser sg_raw -s 8 -i /tmp/query.page /dev/sr0 1d 10 00 00 08 00
  step query-plain --as plain sg_raw -s 8 -i /tmp/query.page /dev/sg0 1d 10 00 00 08 00
  step open-sr sg_raw /dev/sr0 00 00 00 00 00 00
  step limits cat /sys/block/sr0/queue/max_hw_sectors_kb /sys/block/sr0/queue/max_sectors_kb \
    /sys/block/sr0/queue/max_segments /sys/block/sr0/queue/max_segment_size
}

boot "--revision 1A12"
for s in query-root results-root query-group-rw query-group-ro query-group-sr query-plain open-sr limits; do
  log "$s rc=$(step_file $s rc)"; step_file $s out >> "$STEPS_LOG"; step_file $s err >> "$STEPS_LOG"
  requests $s >> "$STEPS_LOG"
done
attach_requests >> "$STEPS_LOG"

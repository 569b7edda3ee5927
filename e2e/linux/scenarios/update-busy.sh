# Signals and a second copy while the update writes the drive: SIGINT
# twice and SIGHUP (variant int), or SIGTERM twice (variant term), sent
# during the download's wait after the eject; the program says the drive is
# being written and goes on, the update completes and the drive has the new
# firmware. A second copy started meanwhile (in English and Japanese) is
# refused at the lock and sends the drive nothing: the update's requests
# are those of an undisturbed update.
# timeout: 330
# variants: int term
. "$GUEST_ROOT/e2e/linux/scenarios/requests.inc"

guest() {
  background update qk4410upd --yes
  wait_log "1B 00 00 00 02 00" 60 || return 1
  sleep 1
  if [ "$VARIANT" = int ]; then
    kill -INT "$BACKGROUND_PID"
    step second-en qk4410upd --yes
    step second-ja --env LANG=ja_JP.UTF-8 qk4410upd --yes
    kill -INT "$BACKGROUND_PID"
    sleep 1
    kill -HUP "$BACKGROUND_PID"
  else
    kill -TERM "$BACKGROUND_PID"
    step second-en qk4410upd --yes
    step second-ja --env LANG=ja_JP.UTF-8 qk4410upd --yes
    kill -TERM "$BACKGROUND_PID"
  fi
  finish update
  step check-after qk4410upd --check
}

boot "--revision 1A12 --no-medium"

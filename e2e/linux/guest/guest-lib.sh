# Helpers of the guest part of a scenario (busybox sh), sourced by /init.
# Each step leaves NAME.out, NAME.err and NAME.rc in /results and marks the
# request log with "mark: NAME" before it starts, so that the host can cut
# the log into the commands of each step.
# shellcheck shell=sh

# mark NAME: a line in the request log between two steps; none while a
# background step runs (its requests stay in one part: the steps in
# between are to send none).
BACKGROUND_PID=""
mark() {
  [ -z "$BACKGROUND_PID" ] && [ -e "$log" ] && echo "mark: $1" >>"$log"
  return 0
}

# settle: until the request log has not grown for half a second (at most
# 5 s): the kernel's own media check after a close of the sr node runs in
# its background and must not land in the next step's part of the log.
settle() {
  [ -e "$log" ] || return 0
  last=-1
  quiet=0
  i=0
  while [ $quiet -lt 5 ] && [ $i -lt 50 ]; do
    size=$(wc -c <"$log")
    if [ "$size" = "$last" ]; then quiet=$((quiet + 1)); else quiet=0; fi
    last=$size
    usleep 100000
    i=$((i + 1))
  done
}

# step NAME [--as USER] [--env VAR=VALUE]... COMMAND...: runs the command,
# waits for it, keeps its output and exit code, and in NAME.time its wall
# time and the CPU it and its children used ("wall user system", seconds).
step() {
  name=$1
  shift
  user=root
  envs=""
  while :; do
    case "$1" in
      --as) user=$2; shift 2 ;;
      --env) envs="$envs $2"; shift 2 ;;
      *) break ;;
    esac
  done
  mark "$name"
  if [ "$user" = root ]; then
    # shellcheck disable=SC2086
    time -o "$results/$name.time" -f "%e %U %S" env $envs "$@" >"$results/$name.out" \
      2>"$results/$name.err" </dev/null
  else
    quoted=""
    for word in "$@"; do quoted="$quoted '$word'"; done
    # shellcheck disable=SC2086
    time -o "$results/$name.time" -f "%e %U %S" su -s /bin/sh "$user" -c "env $envs $quoted" \
      >"$results/$name.out" 2>"$results/$name.err" </dev/null
  fi
  echo "$?" >"$results/$name.rc"
  settle
}

# background NAME COMMAND...: as step (as root), without waiting; the
# command's process id is BACKGROUND_PID until finish NAME waits for it and
# keeps its exit code.
background() {
  name=$1
  shift
  mark "$name"
  "$@" >"$results/$name.out" 2>"$results/$name.err" </dev/null &
  BACKGROUND_PID=$!
}

finish() {
  wait "$BACKGROUND_PID"
  echo "$?" >"$results/$1.rc"
  BACKGROUND_PID=""
  settle
}

# wait_log TEXT SECONDS: until a line of the request log contains TEXT.
wait_log() {
  i=0
  while [ $i -lt $(($2 * 10)) ]; do
    grep -qF "$1" "$log" 2>/dev/null && return 0
    usleep 100000
    i=$((i + 1))
  done
  echo "wait_log: no '$1' in the request log after $2 s"
  return 1
}

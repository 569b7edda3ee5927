# Helper functions of the Wine scenarios, sourced by e2e/harness/scenario-shell
# before a scenario script. A scenario starts with `begin VERSION LANGUAGE`,
# which gives it a fresh 32-bit Wine prefix (copied from a template built
# once per language), the Windows version, its own Xvfb display with Wine's
# virtual desktop, and an artefact folder; everything started here is
# stopped by process id (and `wineserver -k` of this prefix) when the
# scenario ends. See e2e/harness/README.md.
# shellcheck shell=bash

# ---- set by scenario-shell ----------------------------------------------
: "${E2E_ROOT:?}"        # repository
: "${E2E_NAME:?}"        # scenario name
: "${E2E_ARTEFACTS:?}"   # artefacts/e2e/<scenario>
: "${E2E_BUILD:?}"       # the windows build directory
: "${E2E_CACHE:?}"       # where the template prefixes live

# PRODUCT_CAPTION and PRODUCT_VERSION, as the build wrote them for scripts.
# shellcheck source=/dev/null
. "$E2E_BUILD/generated/product/product.sh" || exit 1

E2E_TEMPLATE_RECIPE=3    # bump when _make_template changes
E2E_SCREEN=1024x768
E2E_WORK=""
E2E_XVFB_PID=""
E2E_BACKGROUND_PIDS=()
E2E_SHOT=0
E2E_LAST_SHOT=""
PROGRAM_PID=""
PROGRAM_EXIT=""
UI_OUT=""

# Answers of the shutdown guard, as the UI driver prints them.
BROADCAST_QUERY_DENY=1112363332
PWR_FAIL=-1

log() { printf '%s %s\n' "$(date +%H:%M:%S)" "$*" >>"$E2E_ARTEFACTS/steps.log"; }

E2E_SHELL_PID=$$

# Ends the scenario as failed with a reason, wherever it is called: from a
# command substitution ($(built ...)) too, whose own exit would only end that
# subshell. The first reason is the one kept: what follows it is a
# consequence.
fail() {
  [ -s "$E2E_ARTEFACTS/reason" ] || printf '%s\n' "$*" >"$E2E_ARTEFACTS/reason"
  log "FAIL: $*"
  [ "$BASHPID" = "$E2E_SHELL_PID" ] || kill -TERM "$E2E_SHELL_PID" 2>/dev/null
  exit 1
}

# A time-out or an interrupt, or a failure inside a subshell (which has
# written its reason already).
_on_signal() {
  [ -s "$E2E_ARTEFACTS/reason" ] && exit 1
  fail "stopped (time-out or interrupt)"
}

_on_error() {
  local status=$? line=$1 command=$2
  [ -s "$E2E_ARTEFACTS/reason" ] || printf 'step failed (exit %s) at line %s: %s\n' \
    "$status" "$line" "$command" >"$E2E_ARTEFACTS/reason"
  log "ERROR exit $status at line $line: $command"
}

# ---- the prefix ---------------------------------------------------------

_locale_of() {
  case "$1" in
    en) echo C.UTF-8 ;;
    ja) echo ja_JP.UTF-8 ;;
    *) fail "unknown language '$1' (en or ja)" ;;
  esac
}

_quiet_wine() { WINEDEBUG=-all wine "$@" >/dev/null 2>&1; }

# Builds the template prefix of one language: created under that locale so
# that its fonts and code page fit, no Mono or Gecko installs, no crash
# dialog, every window inside one virtual desktop so that title bars show.
_make_template() {
  local dir=$1 locale=$2
  rm -rf "$dir.tmp"
  (
    export WINEPREFIX="$dir.tmp" WINEARCH=win32 LANG="$locale" LC_ALL="$locale"
    unset DISPLAY
    WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all wineboot -i >/dev/null 2>&1
    _quiet_wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f
    _quiet_wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d "$E2E_SCREEN" /f
    _quiet_wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f
    wineserver -w
  ) || return 1
  # A half-made prefix must not be taken for a template by the next run.
  [ -f "$dir.tmp/system.reg" ] && [ -d "$dir.tmp/drive_c/windows/system32" ] || return 1
  mv "$dir.tmp" "$dir"
}

_template() {
  local language=$1 locale
  locale=$(_locale_of "$language")
  local version
  version=$(wine --version 2>/dev/null | tr -c 'A-Za-z0-9.\n-' '_')
  local dir="$E2E_CACHE/$language-$version-r$E2E_TEMPLATE_RECIPE"
  mkdir -p "$E2E_CACHE"
  # Scenarios run in parallel: one builds, the others wait.
  (
    flock 9
    [ -d "$dir" ] || _make_template "$dir" "$locale"
  ) 9>"$E2E_CACHE/.lock-$language" || fail "could not build the $language template prefix"
  echo "$dir"
}

_start_xvfb() {
  local fd_file="$E2E_WORK/display"
  : >"$fd_file"
  # In a session of its own, as the program is: the time-out stops the
  # scenario's process group, and the screen must outlive it for the
  # failure screenshot; the clean-up stops both by process id.
  setsid Xvfb -displayfd 3 -screen 0 "${E2E_SCREEN}x24" -nolisten tcp -noreset \
    3>"$fd_file" >>"$E2E_ARTEFACTS/xvfb.log" 2>&1 &
  E2E_XVFB_PID=$!
  local tries=0
  until [ -s "$fd_file" ]; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || fail "Xvfb did not start"
    kill -0 "$E2E_XVFB_PID" 2>/dev/null || fail "Xvfb ended at start"
    sleep 0.1
  done
  export DISPLAY=":$(head -n1 "$fd_file")"
  log "Xvfb pid $E2E_XVFB_PID on $DISPLAY"
}

# begin VERSION LANGUAGE: win98, winme (the 9x family), win2k, winxp, win7
# or win10 (NT); en or ja.
begin() {
  local version=$1 language=$2 family
  case "$version" in
    win98 | winme) family=9x ;;
    win2k | winxp | win7 | win10) family=nt ;;
    *) fail "unknown Windows version '$version'" ;;
  esac
  local template locale
  template=$(_template "$language")
  locale=$(_locale_of "$language")
  E2E_WORK=$(mktemp -d "${TMPDIR:-/tmp}/fwu-e2e-$E2E_NAME.XXXXXX")
  cp -a --reflink=auto "$template" "$E2E_WORK/prefix"
  export WINEPREFIX="$E2E_WORK/prefix" WINEARCH=win32 LANG="$locale" LC_ALL="$locale"
  export E2E_VERSION=$version E2E_FAMILY=$family E2E_LANGUAGE=$language
  _start_xvfb
  _quiet_wine reg add 'HKCU\Software\Wine' /v Version /d "$version" /f ||
    fail "could not set the Windows version"
  log "prefix $WINEPREFIX ($version, $locale)"
}

# The pids of this prefix's processes whose command line holds TEXT.
_prefix_processes() {
  local pid
  for pid in $(pgrep -f -- "$1" 2>/dev/null); do
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" &&
      echo "$pid"
  done
  return 0
}

# session_ended: waits until no wineserver serves the prefix, for a step that
# starts the program (or the program that holds a run's session) after
# commands that each ran briefly. An idle server ends itself about 3 s after
# its last process and stops the service manager and the device hosts with
# it; a drive host that ends while the program runs takes the drive with it
# (nothing answers after that and the update fails), and a command that
# arrives while the server ends boots a second session beside it, whose own
# host shares the drive's state and log. A run started just then may land in
# the ending session; waiting here makes it boot a session of its own, with
# no end of a session due while it runs. Not for a persistent server, which
# never ends by itself.
session_ended() {
  timeout 30 wineserver -w || fail "the prefix's session did not end"
  log "session ended"
}

# Keeps the wineserver running when no process is left, as a real machine
# keeps its registry: needed where HKEY_DYN_DATA must outlive a program.
persistent_server() {
  wineserver -p
  log "wineserver persistent"
}

_cleanup() {
  local status=$?
  trap - ERR
  set +e
  if [ $status -ne 0 ] && [ -n "$E2E_XVFB_PID" ]; then
    import -display "$DISPLAY" -window root "$E2E_ARTEFACTS/failure.png" 2>/dev/null
  fi
  if [ -n "${WINEPREFIX:-}" ] && [ -d "${WINEPREFIX}" ]; then
    wineserver -k 2>/dev/null
    timeout 20 wineserver -w 2>/dev/null
  fi
  local pid
  for pid in "${E2E_BACKGROUND_PIDS[@]}"; do
    kill "$pid" 2>/dev/null && log "stopped pid $pid"
    wait "$pid" 2>/dev/null
  done
  if [ -n "$E2E_XVFB_PID" ]; then
    kill "$E2E_XVFB_PID" 2>/dev/null
    wait "$E2E_XVFB_PID" 2>/dev/null
  fi
  if [ -n "$E2E_WORK" ] && [ -d "$E2E_WORK" ]; then
    if [ "${E2E_KEEP:-0}" = 1 ]; then
      log "kept $E2E_WORK"
    else
      rm -rf "$E2E_WORK"
    fi
  fi
  exit $status
}

# ---- files and the registry ---------------------------------------------

# The Unix path of a Windows path inside the prefix (C: only).
unix_path() {
  local path=$1
  case "$path" in
    [Cc]:\\*) ;;
    *) fail "unix_path wants a C:\\ path, not '$path'" ;;
  esac
  path=${path:3}
  printf '%s/drive_c/%s\n' "$WINEPREFIX" "${path//\\//}"
}

# install_file SOURCE WINDOWS_PATH: copies a file into the prefix.
install_file() {
  local source=$1 target
  target=$(unix_path "$2")
  [ -f "$source" ] || fail "install_file: no file $source"
  mkdir -p "$(dirname "$target")"
  cp "$source" "$target"
  log "installed $source as $2"
}

# A built Windows program or DLL of the windows configuration, by file name.
built() {
  local name=$1 found
  found=$(find "$E2E_BUILD" -name "$name" -type f -not -path '*/CMakeFiles/*' 2>/dev/null | head -n1)
  [ -n "$found" ] || fail "not built: $name (in $E2E_BUILD)"
  echo "$found"
}

# run_tool VARIABLE NAME ARGUMENTS...: runs the built test program NAME.exe
# with its errors in NAME.log; its output, without Windows' CRs, goes into
# VARIABLE and into steps.log; the status is the program's.
run_tool() {
  local variable=$1 name=$2 output status=0
  shift 2
  output=$(WINEDEBUG=-all wine "$(built "$name.exe")" "$@" 2>>"$E2E_ARTEFACTS/$name.log") ||
    status=$?
  output=$(printf '%s\n' "$output" | tr -d '\r')
  printf -v "$variable" '%s' "$output"
  log "$name $* -> $status"
  printf '%s\n' "$output" | sed 's/^/    /' >>"$E2E_ARTEFACTS/steps.log"
  return $status
}

# expect_output_line OUTPUT NAME LINE: the output of NAME holds exactly this
# line.
expect_output_line() {
  printf '%s\n' "$1" | grep -qxF -- "$3" || fail "$2 did not print \"$3\""
}

PROGRAM_NAME=qk4410upd.exe
PROGRAM_DIR='C:\fwu'

# install_program [WINDOWS_FOLDER]: the real program into the prefix; the
# folder may hold blanks (C:\Program Files\...).
install_program() {
  [ $# -gt 0 ] && PROGRAM_DIR=$1
  install_file "$(built "$PROGRAM_NAME")" "$PROGRAM_DIR\\$PROGRAM_NAME"
}

_reg() {
  local output status=0
  output=$(WINEDEBUG=-all wine reg "$@" 2>&1) || status=$?
  # reg.exe writes in the console code page: 932 under the Japanese locale.
  if [ "${E2E_LANGUAGE:-en}" = ja ]; then
    output=$(printf '%s' "$output" | iconv -f CP932 -t UTF-8 -c)
  fi
  log "reg $* -> $status"
  [ -n "$output" ] && printf '%s\n' "$output" >>"$E2E_ARTEFACTS/steps.log"
  printf '%s\n' "$output"
  return $status
}

# reg_import FILE.reg (REGEDIT4 or Windows Registry Editor 5 format).
reg_import() {
  local file=$1 copy="$E2E_WORK/import-$RANDOM.reg"
  cp "$file" "$copy"
  _reg import "$(winepath_of "$copy")" >/dev/null || fail "reg import $file failed"
}
# reg_add KEY NAME TYPE DATA
reg_add() { _reg add "$1" /v "$2" /t "$3" /d "$4" /f >/dev/null || fail "reg add $1 $2 failed"; }
reg_delete_value() { _reg delete "$1" /v "$2" /f >/dev/null; }
reg_delete_key() { _reg delete "$1" /f >/dev/null; }
# reg_query KEY [NAME]: reg.exe's own listing; fails when missing.
reg_query() {
  if [ $# -gt 1 ]; then _reg query "$1" /v "$2"; else _reg query "$1"; fi
}
# reg_value KEY NAME: the data of one value alone; fails when missing.
reg_value() {
  local output
  output=$(reg_query "$1" "$2") || return 1
  printf '%s\n' "$output" | tr -d '\r' | awk -v name="$2" '
    { line = $0; sub(/^ +/, "", line) }
    index(line, name " ") == 1 {
      rest = substr(line, length(name) + 1); sub(/^ +/, "", rest)
      type = rest; sub(/ .*/, "", type)
      data = substr(rest, length(type) + 1); sub(/^ +/, "", data)
      print data; found = 1; exit
    }
    END { exit found ? 0 : 1 }'
}
# reg_export KEY FILE: reg.exe's export (version 5 format) turned from
# UTF-16 into UTF-8 with Unix line ends, so that grep and diff read it;
# saved into the artefact folder when FILE is a bare name.
reg_export() {
  local file=$2
  [[ $file == */* ]] || file="$E2E_ARTEFACTS/$file"
  local copy="$E2E_WORK/export-$RANDOM.reg"
  _reg export "$1" "$(winepath_of "$copy")" >/dev/null || return 1
  iconv -f UTF-16 -t UTF-8 "$copy" | tr -d '\r' >"$file"
}
# reg_missing KEY [NAME]: succeeds when the key (or value) does not exist.
reg_missing() { ! reg_query "$@" >/dev/null 2>&1; }

winepath_of() { WINEDEBUG=-all winepath -w "$1" 2>/dev/null; }

# ---- programs -----------------------------------------------------------

# start_program [ARGUMENTS...]: the installed program, in the background.
start_program() { start_exe "$PROGRAM_DIR\\$PROGRAM_NAME" "$@"; }

# start_exe WINDOWS_OR_UNIX_PATH [ARGUMENTS...]
start_exe() {
  local exe=${1:-}
  [ -n "$exe" ] || fail "start_exe: no program named"
  shift
  WINEDEBUG="${E2E_WINEDEBUG:-fixme-all}" setsid wine "$exe" "$@" >>"$E2E_ARTEFACTS/program.log" 2>&1 &
  PROGRAM_PID=$!
  PROGRAM_EXIT=""
  E2E_BACKGROUND_PIDS+=("$PROGRAM_PID")
  log "started $exe $* (pid $PROGRAM_PID)"
}

# wait_until SECONDS REASON COMMAND...: runs COMMAND every tenth of a second
# until it succeeds; fails with REASON once it has run SECONDS times ten.
wait_until() {
  local seconds=$1 reason=$2 waited=0
  shift 2
  until "$@"; do
    [ $waited -lt $((seconds * 10)) ] || fail "$reason"
    sleep 0.1
    waited=$((waited + 1))
  done
}

_program_ended() { ! kill -0 "$PROGRAM_PID" 2>/dev/null; }

# wait_program_exit [SECONDS]: waits for the program started last; sets
# PROGRAM_EXIT (Wine's exit status is the program's exit code).
wait_program_exit() {
  local seconds=${1:-30}
  [ -n "$PROGRAM_PID" ] || fail "no program started"
  wait_until "$seconds" "program still running after ${seconds}s" _program_ended
  local status=0
  wait "$PROGRAM_PID" || status=$?
  PROGRAM_EXIT=$status
  log "program ended with $PROGRAM_EXIT"
}

# expect_exit CODE [SECONDS]
expect_exit() {
  wait_program_exit "${2:-30}"
  [ "$PROGRAM_EXIT" = "$1" ] || fail "exit code $PROGRAM_EXIT, expected $1"
}

# After the program asked for a restart: Wine ends the session (every
# process of the prefix) and boots it again, which starts the Run entries.
# Waits for the program to have ended and the new session to be up.
wait_restart() {
  wait_program_exit "${1:-60}"
  # Either Wine has booted the session again by itself, or this first start
  # of a Wine process boots it; both run the Run entries.
  _quiet_wine reg query 'HKCU\Software\Wine' /v Version || fail "no session after the restart"
  log "session restarted"
}

# Starts the session again as a boot does (the Run entries run), for a
# scenario that ended every process itself.
boot() {
  _quiet_wine wineboot
  log "booted"
}

# ---- the UI driver ------------------------------------------------------

# ui COMMAND ARGUMENTS...: runs the UI driver; its output is in UI_OUT and
# printed; the status is the driver's (0 done, 1 not found, 3 disabled...).
E2E_UIDRIVER=""
ui() {
  local status=0
  [ -n "$E2E_UIDRIVER" ] || E2E_UIDRIVER=$(built uidriver.exe)
  UI_OUT=$(WINEDEBUG=-all wine "$E2E_UIDRIVER" "$@" 2>>"$E2E_ARTEFACTS/uidriver.log") || status=$?
  log "ui $* -> $status"
  [ -n "$UI_OUT" ] && printf '%s\n' "$UI_OUT" | sed 's/^/    /' >>"$E2E_ARTEFACTS/steps.log"
  [ -n "$UI_OUT" ] && printf '%s\n' "$UI_OUT"
  return $status
}

# wait_window TITLE [SECONDS]
wait_window() {
  ui wait "$1" --timeout "$((${2:-20} * 1000))" >/dev/null || fail "no window \"$1\" within ${2:-20}s"
}
wait_gone() {
  ui wait-gone "$1" --timeout "$((${2:-20} * 1000))" >/dev/null || fail "window \"$1\" did not close"
}

# text TITLE ID: a control's text on stdout.
text() { ui text "$1" "$2" --timeout 5000 || fail "cannot read control $2 of \"$1\""; }

# expect_text TITLE ID TEXT [SECONDS]: waits until the control shows TEXT.
expect_text() {
  if ! ui wait-text "$1" "$2" "$3" --timeout "$((${4:-10} * 1000))" >/dev/null; then
    local actual
    actual=$(ui text "$1" "$2" --timeout 1000 2>/dev/null)
    fail "control $2 of \"$1\" shows \"$actual\", expected \"$3\""
  fi
}

# click TITLE ID: fails when the button is disabled or hidden.
click() { ui click "$1" "$2" --timeout 5000 >/dev/null || fail "cannot click $2 in \"$1\""; }

# answer_msgbox EXPECTED_TEXT [TITLE] [BUTTON]: waits for a message box,
# checks its text and presses its button (OK by default).
answer_msgbox() {
  local expected=$1 title=${2:-} button=${3:-1}
  local args=(msgbox --timeout 20000 --button "$button")
  [ -n "$title" ] && args+=(--title "$title")
  ui "${args[@]}" >/dev/null || fail "no message box${title:+ titled \"$title\"}"
  local got
  got=$(printf '%s\n' "$UI_OUT" | sed -n 's/^text=//p')
  # The driver prints a line break as the four characters \r\n.
  got=${got//'\r'/$'\r'}
  got=${got//'\n'/$'\n'}
  expected=${expected//'\r'/$'\r'}
  expected=${expected//'\n'/$'\n'}
  [ "$got" = "$expected" ] || fail "message box says \"$got\", expected \"$expected\""
}

# expect_request_log WHAT NAME EXPECTED ACTUAL: a test host's requests, one a
# line, as the scenario expects them; on a difference both are kept as
# NAME.expected and NAME.actual in the artefact folder.
expect_request_log() {
  printf '%s\n' "$3" >"$E2E_ARTEFACTS/$2.expected"
  printf '%s\n' "$4" >"$E2E_ARTEFACTS/$2.actual"
  cmp -s "$E2E_ARTEFACTS/$2.expected" "$E2E_ARTEFACTS/$2.actual" ||
    fail "$1: other requests than expected (diff $2.expected $2.actual)"
}

# expect_eq ACTUAL EXPECTED WHAT
expect_eq() { [ "$1" = "$2" ] || fail "$3: \"$1\", expected \"$2\""; }

# expect_status CODE COMMAND...: the command must end with that status.
expect_status() {
  local want=$1 status=0
  shift
  "$@" >/dev/null || status=$?
  [ "$status" = "$want" ] || fail "$*: status $status, expected $want"
}

# screenshot NAME: artefacts/e2e/<scenario>/NN-NAME.png
screenshot() {
  E2E_SHOT=$((E2E_SHOT + 1))
  local file
  file=$(printf '%s/%02d-%s.png' "$E2E_ARTEFACTS" "$E2E_SHOT" "$1")
  # A window found a moment ago may not have painted yet.
  sleep "${E2E_SHOT_DELAY:-0.3}"
  import -display "$DISPLAY" -window root "$file" 2>>"$E2E_ARTEFACTS/steps.log" ||
    fail "screenshot $1 failed"
  E2E_LAST_SHOT=$file
  log "screenshot $(basename "$file")"
}

# highlight_pixels [SHOT]: the pixels of the highlight colour in a
# screenshot (default the last one taken): the filled part of a progress
# bar, and the active title bar, which stays the same between two shots.
highlight_pixels() {
  convert "${1:-$E2E_LAST_SHOT}" -fuzz 4% -fill black +opaque 'srgb(49,150,250)' -fill white \
    -opaque 'srgb(49,150,250)' -format '%[fx:round(mean*w*h)]' info:
}

# ---- names and texts of the program ----------------------------------------

# The resource and control ids of ui/res/resource.h as shell variables of
# the same names (IDB_START_UPDATE=1006), generated into the artefact folder
# for each scenario, so that a scenario names a control as the program does.
_load_resource_ids() {
  local ids="$E2E_ARTEFACTS/resource-ids.sh"
  sed -n 's/^#define \(ID[A-Z0-9_]*\) \([0-9][0-9]*\)[[:space:]]*$/\1=\2/p' \
    "$E2E_ROOT/ui/res/resource.h" >"$ids"
  grep -q '^IDB_START_UPDATE=' "$ids" || fail "no control ids read from ui/res/resource.h"
  # shellcheck disable=SC1090
  . "$ids"
}
_load_resource_ids
# shellcheck source=texts.sh
. "$E2E_ROOT/e2e/harness/texts.sh"

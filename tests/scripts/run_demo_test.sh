#!/usr/bin/env bash
# run-demo.sh's arguments, case by case, with a stand-in for plim (PLIM_BINARY) that records
# how it was called: what reaches plim, what the script adds where there is no display, what
# it says last, its exit status, and that its own video never replaces a file.
set -uo pipefail
SCRIPT=$(realpath "${1:?usage: run_demo_test.sh RUN_DEMO_SH}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The stand-in: one line per call, its arguments separated by '|'. A window run (no --headless)
# ends with STUB_WINDOW (default 0), a headless one with STUB_HEADLESS (default 0); a headless
# run that ends 0 writes its --video file.
cat >"$work/plim" <<'STUB'
#!/usr/bin/env bash
(IFS='|'; echo "$*") >>"$STUB_LOG"
headless=0 video=""
while (($#)); do
  case $1 in
  --headless) headless=1 ;;
  --video) video=$2; shift ;;
  --video=*) video=${1#--video=} ;;
  --help) echo "Usage: plim [OPTIONS]"; exit 0 ;;
  --version) echo "plim 0.1.0"; exit 0 ;;
  esac
  shift
done
if ((headless)); then
  status=${STUB_HEADLESS:-0}
  ((status == 0)) && [ -n "$video" ] && echo "new video" >"$video"
  ((status == 2)) && echo "Runtime error 2 at 1D83:0063."
  exit "$status"
fi
exit "${STUB_WINDOW:-0}"
STUB
chmod +x "$work/plim"

failures=0
# case NAME DISPLAY WINDOW_STATUS HEADLESS_STATUS PRESET EXPECT_CALLS EXPECT_STATUS EXPECT_LAST -- ARGS...
#   DISPLAY: x (a display) or - (none); PRESET: a file put in the directory first ("-": none),
#   which must be unchanged afterwards; EXPECT_CALLS: the calls, ';' between them; EXPECT_LAST:
#   a pattern the last line of the output must match ('' for no output).
case_() {
  local name=$1 display=$2 window=$3 headless=$4 preset=$5 calls=$6 status=$7 last=$8
  shift 9
  local dir="$work/case"
  rm -rf "$dir" && mkdir -p "$dir"
  [ "$preset" = - ] || echo "the user's own" >"$dir/$preset"
  local got_status=0
  (cd "$dir" && if [ "$display" = x ]; then export DISPLAY=:99; else unset DISPLAY WAYLAND_DISPLAY; fi
    STUB_LOG="$dir/log" STUB_WINDOW=$window STUB_HEADLESS=$headless PLIM_BINARY="$work/plim" \
      "$SCRIPT" "$@") >"$work/out" 2>&1 || got_status=$?
  local got_calls got_last
  got_calls=$(paste -sd';' "$dir/log" 2>/dev/null)
  got_last=$(tail -n 1 "$work/out")
  local bad=()
  [ "$got_calls" = "$calls" ] || bad+=("plim called as '$got_calls', not '$calls'")
  [ "$got_status" = "$status" ] || bad+=("status $got_status, not $status")
  if [ -z "$last" ]; then
    [ -z "$got_last" ] || bad+=("printed '$got_last'")
  else
    [[ $got_last =~ $last ]] || bad+=("last line '$got_last' does not match '$last'")
  fi
  if [ "$preset" != - ] && [ "$(cat "$dir/$preset")" != "the user's own" ]; then
    bad+=("$preset was replaced")
  fi
  if ((${#bad[@]})); then
    echo "FAIL $name: ${bad[*]}"
    sed 's/^/    | /' "$work/out"
    failures=$((failures + 1))
  else
    echo "ok   $name"
  fi
}

shown='the show is in .*/case/'
# name                                  display window headless preset  calls                                           status last
case_ "a window where there is a display"    x 0 0 - "" 0 '' --
case_ "no display: the default video"       - 0 0 - "--headless|--video|plim.mp4" 0 "${shown}plim.mp4 " --
case_ "a display that does not open (69)"   x 69 0 - ";--headless|--video|plim.mp4" 0 "${shown}plim.mp4 " --
case_ "--help only prints"                  - 0 0 - "--help" 0 '^Usage: plim' -- --help
case_ "--version only prints"               - 0 0 - "--version" 0 '^plim 0.1.0$' -- --version
case_ "the user's --video"                  - 0 0 - "--headless|--video|x.mp4" 0 "${shown}x.mp4 " -- --video x.mp4
case_ "the user's --video=FILE"             - 0 0 - "--headless|--video=x.mp4" 0 "${shown}x.mp4 " -- --video=x.mp4
case_ "the user's --dir goes alone"         - 0 0 - "--headless|--dir|D|--video|plim.mp4" 0 "${shown}plim.mp4 " -- --dir D
case_ "--start with a video there already"  - 0 0 plim.mp4 "--headless|--start|120|--video|plim-2.mp4" 0 "${shown}plim-2.mp4 " -- --start 120
case_ "the user's --headless: nothing added" - 0 0 - "--headless|--seed|1" 0 '' -- --headless --seed 1
case_ "a window run with the user's options" x 0 0 - "--start|120|--scale|3" 0 '' -- --start 120 --scale 3
case_ "a window that ended with an error"   x 2 0 - "--seed|1" 2 '' -- --seed 1
case_ "no display, and plim fails"          - 0 2 - "--headless|--video|plim.mp4" 2 '^Runtime error 2 at ' --
case_ "a bad option (64) is plim's to tell" - 0 64 - "--headless|--bogus|--video|plim.mp4" 64 'rendering the show' -- --bogus

((failures == 0)) || { echo "run-demo.sh: $failures case(s) failed"; exit 1; }
echo "run-demo.sh: every case as expected"

#!/usr/bin/env bash
# The window's display goes away while the show plays and records (--wav): the X server stops,
# the connection is killed (xdotool windowkill), or another program destroys the window
# (x_destroy). Each time plim ends with status 69, says what happened, and leaves no temporary
# output (.plim-*) and no WAV behind; the demo's scratch files are named as after Ctrl+C.
set -u
plim=$1
destroy=$2
source "$(dirname "$0")/xvfb_setup.sh"
needTools Xvfb xdotool

fail() { echo "FAIL: $*"; cat "$work/err.txt" 2>/dev/null; exit 1; }

# A temporary output stands in the directory (the directory's lock file is not one).
recording() { ls -a "$work" | grep '^\.plim-' | grep -qvx '\.plim-lock'; }

# run HOW: a private X server, plim in it recording, then the display taken away HOW.
run() {
  rm -f "$work/out.wav" "$work"/.plim-*
  Xvfb -displayfd 5 -screen 0 1024x768x24 5>"$work/display" 2>/dev/null &
  local xvfb=$!
  # Under a loaded machine (the whole suite in parallel) the server can take seconds to start.
  for i in $(seq 300); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || { kill $xvfb 2>/dev/null; fail "Xvfb did not start within 30 s"; }
  export DISPLAY=:$(cat "$work/display")
  SDL_AUDIODRIVER=dummy "$plim" --dir "$work" --scale 1 --start 30 --wav "$work/out.wav" \
    >"$work/out.txt" 2>"$work/err.txt" &
  local pid=$!
  local wid=
  # Waits are generous: the whole suite in parallel can slow every step by seconds.
  for i in $(seq 300); do
    wid=$(xdotool search --name '^plim: ' 2>/dev/null | head -1)
    [ -n "$wid" ] && break
    sleep 0.1
  done
  [ -n "$wid" ] || { kill $pid $xvfb; fail "no window within 30 s"; }
  # The window opens before the recording does: wait until its temporary output is there.
  for i in $(seq 300); do recording && break; sleep 0.1; done
  recording || { kill $pid $xvfb; fail "no temporary output while recording"; }
  sleep 0.5
  case $1 in
    server) kill $xvfb ;;
    connection) xdotool windowkill "$wid" ;;
    window) "$destroy" "$wid" ;;
  esac
  local status=
  for i in $(seq 300); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill -0 $pid 2>/dev/null && { kill $pid $xvfb; fail "$1: plim still runs 30 s later"; }
  wait $pid
  status=$?
  kill $xvfb 2>/dev/null
  wait $xvfb 2>/dev/null
  echo "$1: status $status"
  cat "$work/err.txt"
  [ "$status" = 69 ] || fail "$1: status $status, not 69"
  ls -a "$work" | grep '^\.plim-' && fail "$1: temporary outputs left"
  [ -e "$work/out.wav" ] && fail "$1: a WAV of a run that did not complete"
  case $1 in
    window) grep -q '^plim: another program closed the window' "$work/err.txt" ;;
    *) grep -q '^plim: the connection to the display was lost' "$work/err.txt" ;;
  esac || fail "$1: not said"
  grep -q 'left its scratch files' "$work/err.txt" || fail "$1: the scratch files are not named"
}

run server
run connection
run window
echo "ok"

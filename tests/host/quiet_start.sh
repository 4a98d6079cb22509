#!/usr/bin/env bash
# plim's start says only what plim has to say: without a display one line of its own (no
# library's message about XDG_RUNTIME_DIR); under Xvfb with ALSA and no sound card one line
# about the sound (none of ALSA's own), and seeks print nothing more on stdout.
set -u
plim=$1
source "$(dirname "$0")/xvfb_setup.sh"
needTools xvfb-run xdotool

fail() { echo "FAIL: $*"; exit 1; }
lines() { grep -c '' "$1"; }

env -u DISPLAY -u WAYLAND_DISPLAY -u XDG_RUNTIME_DIR -u SDL_VIDEODRIVER \
  "$plim" --dir "$work" >"$work/out0.txt" 2>"$work/err0.txt"
status=$?
echo "no display: status $status"; cat "$work/err0.txt"
[ "$status" = 69 ] || fail "no display: status $status, not 69"
[ "$(lines "$work/err0.txt")" = 1 ] || fail "no display: not one line on stderr"
grep -q '^plim: no display to open a window on.*Render the show instead: ' "$work/err0.txt" ||
  fail "no display: plim's line is not there"

cat >"$work/inside.sh" <<INSIDE
set -u
cd "$work"
env -u XDG_RUNTIME_DIR SDL_AUDIODRIVER=alsa "$plim" --dir "$work" --scale 1 --start 30 \
  >"$work/out.txt" 2>"$work/err.txt" &
pid=\$!
wid=
for i in \$(seq 100); do
  wid=\$(xdotool search --name '^plim: story' 2>/dev/null | head -1)
  [ -n "\$wid" ] && break
  sleep 0.1
done
[ -n "\$wid" ] || { echo "no window"; kill \$pid; exit 1; }
xdotool windowfocus --sync \$wid
# Two seeks back to the start, each running the program again from power-on.
xdotool key Home; sleep 1.5; xdotool key Right; sleep 1; xdotool key Home; sleep 1.5
xdotool key q
wait \$pid
INSIDE
xvfb-run -a -s "-screen 0 1024x768x24" bash "$work/inside.sh" || fail "the window run failed"
echo "window:"; cat "$work/err.txt"
grep -v '^plim: ' "$work/err.txt" && fail "a line on stderr that is not plim's"
[ "$(grep -c 'no audio device' "$work/err.txt")" -le 1 ] || fail "the sound said twice"
[ "$(cat "$work/out.txt")" = "precalcs..." ] || fail "stdout after seeks: $(cat "$work/out.txt")"
echo "ok"

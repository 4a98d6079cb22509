#!/usr/bin/env bash
# Runs the window front end under Xvfb with the dummy audio driver for a few seconds, takes a
# screenshot of the real screen and checks that the window shows the emulated screen at 4:3.
set -u
plim=$1
source "$(dirname "$0")/xvfb_setup.sh"
needTools xvfb-run xwininfo ffmpeg

cat >"$work/inside.sh" <<INSIDE
set -u
# Job control: a job started with & keeps SIGINT, as at a terminal (without it the shell starts
# it with SIGINT ignored, and plim leaves it so).
set -m
cd "$work"
SDL_AUDIODRIVER=dummy "$plim" --dir "$work" --scale 2 --start 20 >"$work/out.txt" 2>"$work/err.txt" &
pid=\$!
# The title begins with plim (then the part shown).
window() { xwininfo -root -tree | awk '/"plim/ { print \$1; exit }'; }
for i in \$(seq 50); do [ -n "\$(window)" ] && break; sleep 0.1; done
sleep 2
xwininfo -id "\$(window)" >"$work/win.txt" 2>&1
ffmpeg -loglevel error -f x11grab -video_size 1024x768 -i "\$DISPLAY" -frames:v 1 -y "$work/screen.png"
ffmpeg -loglevel error -i "$work/screen.png" -f rawvideo -pix_fmt gray -y "$work/screen.gray"
kill -INT \$pid
wait \$pid
echo \$? >"$work/status.txt"
INSIDE
xvfb-run -a -s "-screen 0 1024x768x24 -br" bash "$work/inside.sh"

status=$(cat "$work/status.txt" 2>/dev/null || echo none)
w=$(awk '/Width:/{print $2}' "$work/win.txt")
h=$(awk '/Height:/{print $2}' "$work/win.txt")
x=$(awk '/Absolute upper-left X:/{print $4}' "$work/win.txt")
y=$(awk '/Absolute upper-left Y:/{print $4}' "$work/win.txt")
echo "window ${w}x${h} at $x,$y; exit status $status"
[ "$w" = 640 ] && [ "$h" = 480 ] || { echo "FAIL: the window is not 4:3 at scale 2"; cat "$work/err.txt"; exit 1; }
[ "$status" = 130 ] || { echo "FAIL: Ctrl+C did not end plim cleanly"; cat "$work/err.txt"; exit 1; }
# The window must show something: count lit pixels inside it and outside it.
inside=$(od -An -v -tu1 -w1024 "$work/screen.gray" | awk -v x="$x" -v y="$y" -v w="$w" -v h="$h" '
  { row = NR - 1; if (row < y || row >= y + h) next;
    for (c = x + 1; c <= x + w; ++c) if ($c > 16) lit++ }
  END { print lit + 0 }')
echo "lit pixels in the window: $inside"
[ "$inside" -gt 1000 ] || { echo "FAIL: the window shows nothing"; exit 1; }
echo "ok"

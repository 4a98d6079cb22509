#!/usr/bin/env bash
# Fullscreen under a bare X server (no window manager), with Alt+Enter and with --fullscreen:
# paused, F12 saves the very frame shown (the timeline of the paused window left out); fullscreen, the whole 1280 x 1024 screen must show it
# as the scaler draws it at 4:3 (1280 x 960 with black bands above and below); Alt+Enter again
# brings back the same window, the same size in the same place, showing the frame as it did.
# A --scale too large for the screen is cut to what fits, in words.
set -u
plim=$1
compare=$2
source "$(dirname "$0")/xvfb_setup.sh"
needTools xvfb-run xdotool xwininfo ffmpeg

cat >"$work/inside.sh" <<INSIDE
set -u
cd "$work"
fail() { echo "FAIL: \$*"; cat err.txt; kill \$pid 2>/dev/null; exit 1; }
geometry() {
  xwininfo -id \$wid | awk '/Absolute upper-left X:/{x=\$4} /Absolute upper-left Y:/{y=\$4}
    /Width:/{w=\$2} /Height:/{h=\$2} END {print w "x" h "+" x "+" y}'
}
grab() {  # grab W H X Y FILE
  ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size \$1x\$2 -i "\$DISPLAY+\$3,\$4" \
    -frames:v 1 -f rawvideo -pix_fmt rgb24 -y "\$5"
}
start() {
  rm -f plim-shot-*.png
  SDL_AUDIODRIVER=dummy "$plim" --dir "$work" --start 12 "\$@" >out.txt 2>err.txt &
  pid=\$!
  wid=
  for i in \$(seq 100); do
    wid=\$(xdotool search --name '^plim: ' 2>/dev/null | head -1)
    [ -n "\$wid" ] && break
    sleep 0.1
  done
  [ -n "\$wid" ] || fail "no window"
  xdotool windowfocus --sync \$wid
  xdotool key space
  for i in \$(seq 50); do xdotool getwindowname \$wid | grep -q paused && break; sleep 0.1; done
  xdotool key F12
  sleep 2  # the "paused" message fades; the timeline stays at the bottom (left out below)
  for i in \$(seq 50); do [ -f plim-shot-001.png ] && break; sleep 0.1; done
  ffmpeg -loglevel error -i plim-shot-001.png -f rawvideo -pix_fmt rgb24 -y frame.rgb
}
# Waits for the window to take the geometry.
waitGeometry() {
  for i in \$(seq 50); do [ "\$(geometry)" = "\$1" ] && return 0; sleep 0.1; done
  fail "the window is \$(geometry), not \$1, \$2"
}

start --scale 2
windowed=\$(geometry)
echo "window: \$windowed"
xdotool key alt+Return
waitGeometry 1280x1024+0+0 "after Alt+Enter"
sleep 0.5
grab 1280 1024 0 0 full.rgb
"$compare" frame.rgb 320 200 full.rgb 1280 1024 sharp 160 || fail "fullscreen does not show the frame at 4:3"
xdotool key alt+Return
waitGeometry "\$windowed" "after Alt+Enter again"
sleep 0.5
eval \$(echo "\$windowed" | awk -F'[x+]' '{print "w=" \$1 "; h=" \$2 "; x=" \$3 "; y=" \$4}')
grab \$w \$h \$x \$y back.rgb
"$compare" frame.rgb 320 200 back.rgb \$w \$h sharp 64 || fail "the window back from fullscreen"
xdotool key q
wait \$pid

start --scale 2 --fullscreen
waitGeometry 1280x1024+0+0 "with --fullscreen"
grab 1280 1024 0 0 full.rgb
"$compare" frame.rgb 320 200 full.rgb 1280 1024 sharp 160 || fail "--fullscreen does not show the frame at 4:3"
xdotool key alt+Return
waitGeometry "640x480+320+272" "after Alt+Enter from --fullscreen"
xdotool key q
wait \$pid

# A --scale larger than the screen opens the largest window that fits, and says so.
start --scale 16
waitGeometry 1280x960+0+32 "with --scale 16"
grep -q '^plim: --scale 16 (5120 x 3840) does not fit the screen (1280 x 1024 usable): the window opens at --scale 4' err.txt ||
  fail "--scale 16 is not told in words"
xdotool key q
wait \$pid
INSIDE
xvfb-run -a -s "-screen 0 1280x1024x24 -br" bash "$work/inside.sh" || exit 1
echo "ok"

#!/usr/bin/env bash
# The window's picture under Xvfb against the scaler's own drawing of the same frame, for each
# --scaling at 960 x 720 (3.6 screen rows to a picture row where sharp scaling blends the
# edges): paused, F12 saves the very frame shown, and the window must show it as the scaler
# draws it (black where the picture leaves the window; the timeline a paused window shows at
# its bottom is left out); F12's 1600 x 1200 copy beside it is the
# frame in 5 x 6 blocks.
set -u
plim=$1
compare=$2
source "$(dirname "$0")/xvfb_setup.sh"
needTools xvfb-run xdotool xwininfo ffmpeg

cat >"$work/inside.sh" <<INSIDE
set -u
cd "$work"
for mode in sharp integer nearest; do
  rm -f plim-shot-*.png
  SDL_AUDIODRIVER=dummy "$plim" --dir "$work" --scale 3 --scaling \$mode --start 12 >out.txt 2>err.txt &
  pid=\$!
  wid=
  for i in \$(seq 100); do
    wid=\$(xdotool search --name '^plim: ' 2>/dev/null | head -1)
    [ -n "\$wid" ] && break
    sleep 0.1
  done
  [ -n "\$wid" ] || { echo "FAIL: no window"; cat err.txt; exit 1; }
  xdotool windowfocus --sync \$wid
  xdotool key space
  for i in \$(seq 50); do xdotool getwindowname \$wid | grep -q paused && break; sleep 0.1; done
  xdotool key F12
  sleep 2  # the "paused" message fades; the timeline stays at the bottom (left out below)
  for i in \$(seq 50); do [ -f plim-shot-001.png ] && break; sleep 0.1; done
  eval \$(xwininfo -id \$wid | awk '/Absolute upper-left X:/{print "x=" \$4} /Absolute upper-left Y:/{print "y=" \$4}
    /Width:/{print "w=" \$2} /Height:/{print "h=" \$2}')
  ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size \${w}x\${h} -i "\$DISPLAY+\$x,\$y" \
    -frames:v 1 -f rawvideo -pix_fmt rgb24 -y window.rgb
  ffmpeg -loglevel error -i plim-shot-001.png -f rawvideo -pix_fmt rgb24 -y frame.rgb
  # Beside it the 1600 x 1200 copy: each screen pixel a 5 x 6 block, both names told.
  for i in \$(seq 50); do [ -f plim-shot-001-1600x1200.png ] && break; sleep 0.1; done
  ffmpeg -loglevel error -i plim-shot-001-1600x1200.png -f rawvideo -pix_fmt rgb24 -y copy.rgb
  "$compare" frame.rgb 320 200 copy.rgb 1600 1200 integer ||
    { echo "FAIL: the 1600 x 1200 copy is not the frame in 5 x 6 blocks"; exit 1; }
  grep -q 'plim-shot-001.png.*plim-shot-001-1600x1200.png' err.txt ||
    { echo "FAIL: F12 does not name both pictures"; cat err.txt; exit 1; }
  xdotool key q
  wait \$pid
  "$compare" frame.rgb 320 200 window.rgb \$w \$h \$mode 64 || { echo "FAIL: \$mode"; exit 1; }
done
INSIDE
xvfb-run -a -s "-screen 0 1024x768x24 -br" bash "$work/inside.sh" || exit 1
echo "ok"

#!/usr/bin/env bash
# The window's on-screen display under Xvfb, against the scaler's drawing of the frame F12
# saved (the display is the window's own, never in the frame): Space shows "paused" and the
# timeline; 2 s later the message is gone and only the timeline (at the bottom) stays; M shows
# its message, gone 2 s later; F1's panel covers less than half of the picture. At the end the
# window stays on the closing text screen with "Home: again · Q: quit" under it until Q.
# Screenshots are kept in $PLIM_OSD_SHOTS when it is set (to look at).
set -u
plim=$1
compare=$2
source "$(dirname "$0")/xvfb_setup.sh"
needTools xvfb-run xdotool xwininfo ffmpeg

cat >"$work/inside.sh" <<INSIDE
set -u
cd "$work"
fail() { echo "FAIL: \$*"; cat err.txt; kill \$pid 2>/dev/null; exit 1; }
grab() {  # the window's pixels, raw RGB, and a PNG to look at
  ffmpeg -loglevel error -f x11grab -draw_mouse 0 -video_size 640x480 -i "\$DISPLAY+\$x,\$y" \
    -frames:v 1 -f rawvideo -pix_fmt rgb24 -y "\$1.rgb"
  ffmpeg -loglevel error -f rawvideo -pix_fmt rgb24 -video_size 640x480 -i "\$1.rgb" -y "\$1.png"
}
same() { "$compare" frame.rgb \$fw \$fh "\$1.rgb" 640 480 sharp \${2:-0} >/dev/null; }
open() {
  SDL_AUDIODRIVER=dummy "$plim" --dir "$work" --scale 2 "\$@" >out.txt 2>err.txt &
  pid=\$!
  wid=
  for i in \$(seq 100); do
    wid=\$(xdotool search --name '^plim: ' 2>/dev/null | head -1)
    [ -n "\$wid" ] && break
    sleep 0.1
  done
  [ -n "\$wid" ] || fail "no window"
  xdotool windowfocus --sync \$wid
  eval \$(xwininfo -id \$wid | awk '/Absolute upper-left X:/{print "x=" \$4} /Absolute upper-left Y:/{print "y=" \$4}')
}
shoot() {  # F12, the frame as raw RGB
  rm -f plim-shot-*.png
  xdotool key F12
  for i in \$(seq 50); do [ -f plim-shot-001-1600x1200.png ] && break; sleep 0.1; done
  eval \$(ffprobe -v error -select_streams v -show_entries stream=width,height -of default=nw=1 \
    plim-shot-001.png | sed 's/width/fw/; s/height/fh/')
  ffmpeg -loglevel error -i plim-shot-001.png -f rawvideo -pix_fmt rgb24 -y frame.rgb
}

open --start 30
sleep 4  # the start's "F1: keys" has gone
xdotool key space
sleep 0.3
shoot
grab paused
sleep 2
grab paused-later
same paused 64 && fail "no message on Space"
same paused-later 64 || fail "the message is still there 2 s after Space"
same paused-later && fail "no timeline while paused"
xdotool key m
sleep 0.3
grab muted
sleep 2
grab muted-later
same muted 64 && fail "no message on M"
same muted-later 64 || fail "the message is still there 2 s after M"
xdotool key F1
sleep 0.3
grab help
same help 64 && fail "no help on F1"
covered=\$(cmp -l help.rgb muted-later.rgb | awk '{ print int((\$1 - 1) / 3) }' | uniq | wc -l)
echo "the help covers \$covered of 307200 pixels"
[ "\$covered" -lt 153600 ] || fail "the help covers half of the picture or more"
xdotool key F1
sleep 0.3
grab help-gone
same help-gone 64 || fail "F1 again leaves the help"
xdotool key q
wait \$pid

open --start 121
for i in \$(seq 150); do grep -q 'this was' out.txt && break; sleep 0.1; done
sleep 3
kill -0 \$pid 2>/dev/null || fail "the window closed at the end"
shoot
[ "\$fw" = 720 ] || fail "F12 at the end saved \$fw x \$fh, not the 720 x 400 text screen"
# The cursor blinks: one of a few grabs catches it as the frame has it.
ok=
for i in \$(seq 12); do grab end; same end 64 && { ok=1; break; }; sleep 0.07; done
[ -n "\$ok" ] || fail "the end does not show the closing text screen"
same end && fail "no 'Home: again' at the end"
xdotool key q
for i in \$(seq 30); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done
kill -0 \$pid 2>/dev/null && fail "Q does not end plim at the end"
wait \$pid
echo "end: \$?" >end.txt
[ -n "${PLIM_OSD_SHOTS:-}" ] && cp paused.png paused-later.png muted.png help.png end.png "${PLIM_OSD_SHOTS:-.}/"
exit 0
INSIDE
xvfb-run -a -s "-screen 0 1024x768x24 -br" bash "$work/inside.sh" || exit 1
grep -qx 'end: 0' "$work/end.txt" || { echo "FAIL: the status after Q at the end"; exit 1; }
echo "ok"

#!/usr/bin/env bash
# The window's keys under Xvfb with the dummy audio driver, pressed as a user would (XTEST):
# Space pauses (two screenshots a second apart are equal) and resumes (they differ again);
# Right goes to the next part (also while paused, staying paused), Left back, Home to the
# start, Page Down on, L and J 5 s on and back; a tap of Esc shorter than a frame ends the
# closing part, also right after a seek (while it runs ahead); Q quits as closing the window
# does. The pointer hides at rest. Arguments after plim's path go to it
# (--gus none: no card, so the window paces by the wall clock instead of the sound).
set -u
plim=$1
shift
args="$*"
source "$(dirname "$0")/xvfb_setup.sh"
needTools xvfb-run xdotool ffmpeg

cat >"$work/inside.sh" <<INSIDE
set -u
cd "$work"
fail() { echo "FAIL: \$*"; cat "$work/err.txt"; kill \$pid 2>/dev/null; exit 1; }
# The screen's pixels, hashed; with the pointer drawn in when asked (shot 1).
shot() { ffmpeg -loglevel error -f x11grab -draw_mouse \${1:-0} -video_size 1024x768 -i "\$DISPLAY" \
  -frames:v 1 -f rawvideo -pix_fmt rgb24 - | md5sum | cut -d' ' -f1; }
# The window's title names the part shown: plim: story, paused.
title() { xdotool getwindowname \$wid 2>/dev/null; }
waitWindow() {
  wid=
  for i in \$(seq 100); do
    wid=\$(xdotool search --name '^plim' 2>/dev/null | head -1)
    [ -n "\$wid" ] && break
    sleep 0.1
  done
  [ -n "\$wid" ] || fail "no window"
  xdotool windowfocus --sync \$wid
}
press() { xdotool key --delay 0 "\$1"; }
# Waits for the title to match: up to 5 s, or PLIM_PATIENCE seconds (a sanitized build).
waitTitle() {
  for i in \$(seq \$((${PLIM_PATIENCE:-5} * 10))); do
    title | grep -q "\$1" && return 0
    kill -0 \$pid 2>/dev/null || fail "plim ended while waiting for '\$1' after \$2"
    sleep 0.1
  done
  fail "the title is '\$(title)', not '\$1', after \$2"
}

SDL_AUDIODRIVER=dummy "$plim" $args --dir "$work" --scale 2 --start 30 >"$work/out.txt" 2>"$work/err.txt" &
pid=\$!
waitWindow
waitTitle '^plim: story\$' "--start 30"
sleep 1
press space
waitTitle '^plim: story, paused\$' "Space"
sleep 2  # the "paused" message has faded (the timeline stays while paused)
a=\$(shot); sleep 1; b=\$(shot)
[ "\$a" = "\$b" ] || fail "the picture moved while paused"
# The pointer (in the middle of the screen, over the window) hides after 2 s at rest, shows
# when it moves and hides again.
sleep 1
[ "\$(shot 1)" = "\$b" ] || fail "the pointer shows after resting 2 s"
xdotool mousemove 500 380 mousemove 520 390
sleep 0.3
[ "\$(shot 1)" != "\$b" ] || fail "the pointer does not show when it moves"
sleep 2.5
[ "\$(shot 1)" = "\$b" ] || fail "the pointer does not hide again"
press space
waitTitle '^plim: story\$' "Space again"
sleep 0.3
c=\$(shot); sleep 1; d=\$(shot)
[ "\$c" != "\$d" ] || fail "the picture stands still after Space again"
[ "\$b" != "\$d" ] || fail "the picture did not go on from the pause"
# A seek while paused shows the next part's first frame and stays paused.
press space
waitTitle '^plim: story, paused\$' "Space in the story part"
f=\$(shot)
press Right
waitTitle '^plim: bump map, paused\$' "Right while paused"
sleep 2  # the seek's message has faded
g=\$(shot); sleep 1; h=\$(shot)
[ "\$g" != "\$f" ] || fail "Right while paused did not show the bump map part"
[ "\$g" = "\$h" ] || fail "the picture moved after a seek while paused"
press space
waitTitle '^plim: bump map\$' "Space after the seek"
press Left
waitTitle '^plim: story\$' "Left"
sleep 0.3
i=\$(shot); sleep 0.5
[ "\$(shot)" != "\$i" ] || fail "the story part stands still after Left"
press Home
waitTitle '^plim: object\$' "Home"
press Next
waitTitle '^plim: title\$' "Page Down"
# L ten times, quickly: each goes on 5 s from where the one before goes, from the title part
# (9 s on) to past 57 s, the bump map; J twice, back into the story part.
for n in \$(seq 10); do press l; done
waitTitle '^plim: bump map\$' "L ten times"
press j; press j
waitTitle '^plim: story\$' "J twice"
press q
wait \$pid
echo "quit: \$?" >"$work/quit.txt"
cp "$work/err.txt" "$work/quit-err.txt"

# An Esc tap (press and release at once) in the closing part ends the show.
SDL_AUDIODRIVER=dummy "$plim" $args --dir "$work" --scale 2 --start 96 --exit-at-end >"$work/out.txt" 2>"$work/err.txt" &
pid=\$!
waitWindow
waitTitle '^plim: closing\$' "--start 96"
sleep 1
press Escape
start=\$(date +%s)
for i in \$(seq \$((${PLIM_PATIENCE:-5} * 20))); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done
kill -0 \$pid 2>/dev/null && fail "an Esc tap did not end the closing part"
wait \$pid
echo "esc: \$?" >"$work/esc.txt"

# An Esc pressed right after a seek, while the seek runs ahead, still reaches the PC: L steps
# 5 s on in the closing part and the Esc that follows at once ends it.
SDL_AUDIODRIVER=dummy "$plim" $args --dir "$work" --scale 2 --start 97 --exit-at-end >"$work/out2.txt" 2>"$work/err.txt" &
pid=\$!
waitWindow
waitTitle '^plim: closing\$' "--start 97"
sleep 1
xdotool key --delay 0 l Escape
for i in \$(seq \$((${PLIM_PATIENCE:-5} * 20))); do kill -0 \$pid 2>/dev/null || break; sleep 0.1; done
kill -0 \$pid 2>/dev/null && fail "an Esc right after a seek was lost"
wait \$pid
echo "seek esc: \$?" >"$work/seekesc.txt"
INSIDE
xvfb-run -a -s "-screen 0 1024x768x24 -br" bash "$work/inside.sh" || exit 1

cat "$work/quit.txt" "$work/esc.txt" 2>/dev/null
grep -qx 'quit: 0' "$work/quit.txt" || { echo "FAIL: Q did not end plim as closing the window does"; exit 1; }
# Quit in the story part: the bump map's tables were never read, and plim says they are left.
grep -q 'left its scratch files brattwur.st1, brattwur.st2' "$work/quit-err.txt" ||
  { echo "FAIL: no word of the scratch files Q left"; cat "$work/quit-err.txt"; exit 1; }
grep -qx 'esc: 0' "$work/esc.txt" || { echo "FAIL: the show did not end well after Esc"; exit 1; }
grep -qx 'this was "plim" by quib' "$work/out.txt" || { echo "FAIL: no closing line after Esc"; exit 1; }
grep -qx 'seek esc: 0' "$work/seekesc.txt" || { echo "FAIL: the show did not end well after Esc right after a seek"; exit 1; }
grep -qx 'this was "plim" by quib' "$work/out2.txt" || { echo "FAIL: no closing line after Esc right after a seek"; exit 1; }
echo "ok"

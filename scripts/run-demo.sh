#!/usr/bin/env bash
# Installs what plim needs (Debian 12 packages), builds plim alone (no tests, no benchmarks) and
# plays the demo: in a window with sound where there is a display; otherwise it renders the show
# to a video, plim.mp4 in the current directory (or the --video the arguments name).
#
# The arguments go to plim as they are. The script adds only what the place needs: --headless
# and a --video of its own where there is no display, unless the arguments choose themselves
# (--headless, --video; --help and --version only print). Its own video never replaces a file:
# when plim.mp4 exists, it takes plim-2.mp4, plim-3.mp4 ... and says so.
#
# PLIM_BINARY (a plim binary to run instead of building one) is for its tests.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

if [ -n "${PLIM_BINARY:-}" ]; then
  PLIM=$PLIM_BINARY
else
  PLIM_SETUP=demo source "$ROOT/scripts/setup.sh"
  PLIM=$BUILD_DIR/plim
fi

# What the arguments choose themselves.
only_prints=0 headless=0 video=""
want_value=""
for a in "$@"; do
  if [ -n "$want_value" ]; then
    video=$a
    want_value=""
    continue
  fi
  case $a in
  -h | --help | --version) only_prints=1 ;;
  --headless) headless=1 ;;
  --video) want_value=video ;;
  --video=*) video=${a#--video=} ;;
  esac
done

if ((only_prints || headless)); then
  exec "$PLIM" "$@"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  status=0
  "$PLIM" "$@" || status=$?
  # 69: there was no display that a window could open on after all.
  [ "$status" -eq 69 ] || exit "$status"
fi

# No display: the show rendered to a video.
args=(--headless "$@")
if [ -z "$video" ]; then
  video=plim.mp4
  n=1
  while [ -e "$video" ] || [ -L "$video" ]; do
    n=$((n + 1))
    video=plim-$n.mp4
  done
  if ((n > 1)); then
    echo "run-demo.sh: plim.mp4 is here already; the new video goes to $video" >&2
  fi
  args+=(--video "$video")
fi
echo "run-demo.sh: no display here; rendering the show to $video instead" >&2
status=0
"$PLIM" "${args[@]}" || status=$?
# 1: a --shot was never reached; the video and the other outputs are written all the same.
if { [ "$status" -eq 0 ] || [ "$status" -eq 1 ]; } && [ -f "$video" ]; then
  echo "run-demo.sh: the show is in $(realpath "$video") ($(du -h "$video" | cut -f1)), for any video player" >&2
fi
exit "$status"

#!/usr/bin/env bash
# Sets up and builds plim, then plays the demo: in a window with sound where there is a
# display, otherwise rendered to a video file. Extra arguments go to plim.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/setup.sh"

# The demo writes its module and scratch files into its directory: give it a copy of data/.
RUN_DIR=${PLIM_RUN_DIR:-$BUILD_DIR/run}
mkdir -p "$RUN_DIR"
cp -f "$ROOT"/data/* "$RUN_DIR"/ 2>/dev/null || true

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  status=0
  "$BUILD_DIR/plim" --dir "$RUN_DIR" "$@" || status=$?
  # 69: there was no display that a window could open on after all.
  [ "$status" -eq 69 ] || exit "$status"
fi
VIDEO=${PLIM_VIDEO:-$ROOT/plim.mp4}
echo "plim: no display here; rendering the show to $VIDEO instead" >&2
"$BUILD_DIR/plim" --headless --dir "$RUN_DIR" --video "$VIDEO" "$@"
echo "plim: the show is in $VIDEO" >&2

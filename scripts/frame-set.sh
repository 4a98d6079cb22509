#!/usr/bin/env bash
# Renders the ten frames that show every part of the show (seed 7), scaled to the 4:3 picture
# the demo was made for, and a contact sheet of them, into OUT_DIR:
#   ticks 120 (object), 348 (title), 745, 845, 1000 (story), 1250 (bump map),
#   1420, 1457, 1640 (greetings), 2050 (closing)
# Each frame is `plim --headless --seed 7 --shot TICKS:FILE`, run in an empty directory (the
# built-in data), then scaled from 320 x 200 to 1280 x 960 with square-pixel nearest scaling:
#   convert F.png -filter point -resize 1280x800! -resize 1280x960! F.png
# The contact sheet is sheet.png (montage, two rows of five).
#
# usage: frame-set.sh OUT_DIR      BUILD_DIR (default build/) says where plim is.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
[ $# -eq 1 ] || { echo "usage: frame-set.sh OUT_DIR" >&2; exit 64; }
command -v convert >/dev/null && command -v montage >/dev/null ||
  { echo "frame-set.sh: needs ImageMagick's convert and montage (Debian: imagemagick)" >&2; exit 1; }
out=$(mkdir -p "$1" && cd "$1" && pwd)
TICKS=(120 348 745 845 1000 1250 1420 1457 1640 2050)

run=$(mktemp -d)
trap 'rm -rf "$run"' EXIT
args=()
for t in "${TICKS[@]}"; do args+=(--shot "$t:$run/$t.png"); done
(cd "$run" && "$BUILD_DIR/plim" --headless --seed 7 "${args[@]}") >"$run/plim.log" 2>&1 ||
  { cat "$run/plim.log" >&2; echo "frame-set.sh: plim failed" >&2; exit 1; }
files=()
for t in "${TICKS[@]}"; do
  convert "$run/$t.png" -filter point -resize 1280x800! -resize 1280x960! "$out/$t.png"
  files+=("$out/$t.png")
done
montage "${files[@]}" -filter box -tile 5x2 -geometry 320x240+4+4 -background '#202020' "$out/sheet.png"
echo "frame-set.sh: ${#TICKS[@]} frames and sheet.png in $out"

#!/usr/bin/env bash
# Remakes every picture under docs/ that a command makes, with the commands the README and
# docs/tune.md give, and puts the new ones in place:
#   shots     docs/shots/*.png       plim --headless --seed 1 --shot TICKS:FILE (the README's ticks)
#   text      docs/shots/precalcs.png  frame 100 of plim --headless --seed 1 --frames DIR
#   sheet     docs/assets.png        the asset generator's contact sheet
#   sonogram  docs/tune-sonogram.png the tune rendered by openmpt123, drawn by sox
#   clip      docs/clip-title.mp4    plim --headless --video-exact --video plim.mp4, then cut with ffmpeg
#   page      docs/web-page.png      the web page in headless Chromium (tests/web/screenshot.mjs),
#             docs/web-phone.png     on a desktop and on a phone held upright
# docs/head/ and other before-and-after pictures record how something looked at a change;
# they are not remade.
#
# usage: update-pictures.sh [--check] [GROUP...]   (no group: all of them)
# --check remakes them in a scratch directory and compares them with the committed ones
# (pictures by their pixels, the clip by its decoded frames and sound) without changing
# anything: it exits 1 when one is stale, 77 when none is stale but a group could not be
# checked (a tool missing; it says which), 0 when every one is current. Without --check it
# builds what it needs and installs the Debian packages that are missing, as setup.sh does.
# BUILD_DIR (default build/) and WEB_DIR (default build-web/) say where the builds are.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
WEB_DIR=${WEB_DIR:-$ROOT/build-web}
PICTURE_DIFF=${PICTURE_DIFF:-$BUILD_DIR/tests/docs/picture_diff}

check=0
if [ "${1:-}" = --check ]; then
  check=1
  shift
fi
all=(shots text sheet sonogram clip page)
groups=("$@")
((${#groups[@]})) || groups=("${all[@]}")
for g in "${groups[@]}"; do
  [[ " ${all[*]} " == *" $g "* ]] || { echo "update-pictures.sh: no group '$g' (groups: ${all[*]})" >&2; exit 64; }
done

# The README's shots: tick and file name.
SHOTS=(120:object 348:title 845:story 1250:bumpmap 1457:greetings 2050:closing)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stale=()
current=()
unchecked=()

# need GROUP COMMAND PACKAGE: in --check, records the group as not checked when COMMAND is
# missing; otherwise installs PACKAGE.
need() {
  command -v "$2" >/dev/null && return 0
  if ((check)); then
    unchecked+=("$1 (needs $2, from the Debian package $3)")
    return 1
  fi
  source "$ROOT/scripts/packages.sh"
  plim_install_missing "$3"
}

# settle NEW COMMITTED KIND: compares a remade file with the committed one (--check) or puts
# it in place.
settle() {
  local new=$1 file=$2 kind=$3 name=${2#"$ROOT"/} said
  if ((check)); then
    if [ ! -e "$file" ]; then
      stale+=("$name (not committed)")
    elif [ "$kind" = picture ]; then
      if said=$("$PICTURE_DIFF" "$new" "$file"); then current+=("$name"); else stale+=("$name ($said)"); fi
    else
      # A video: its decoded frames and sound, packet by packet.
      framemd5 "$new" >"$work/new.md5"
      framemd5 "$file" >"$work/committed.md5"
      if cmp -s "$work/new.md5" "$work/committed.md5"; then
        current+=("$name")
      else
        said=$(diff "$work/new.md5" "$work/committed.md5" | grep -c '^<' || true)
        stale+=("$name ($said of $(wc -l <"$work/new.md5") decoded packets differ)")
      fi
    fi
  elif cmp -s "$new" "$file"; then
    echo "unchanged: $name"
  else
    mkdir -p "$(dirname "$file")"
    cp "$new" "$file"
    echo "updated:   $name"
  fi
}

framemd5() { ffmpeg -v error -i "$1" -f framemd5 - | grep -v '^#'; }

build() {
  ((check)) || cmake --build "$BUILD_DIR" --target "$@" >/dev/null
}

# plim in an empty directory, as a user runs it from anywhere (the built-in data).
plim_here() {
  mkdir -p "$work/run"
  (cd "$work/run" && "$BUILD_DIR/plim" "$@") >"$work/plim.log" 2>&1 ||
    { cat "$work/plim.log" >&2; echo "update-pictures.sh: plim $* failed" >&2; exit 1; }
}

for g in "${groups[@]}"; do
  case $g in
  shots)
    build plim
    args=()
    for s in "${SHOTS[@]}"; do args+=(--shot "${s%%:*}:$work/${s#*:}.png"); done
    plim_here --headless --seed 1 "${args[@]}"
    for s in "${SHOTS[@]}"; do settle "$work/${s#*:}.png" "$ROOT/docs/shots/${s#*:}.png" picture; done
    ;;
  text)
    # The text screen while the demo precalculates, before the clock runs (no --shot reaches it).
    build plim
    plim_here --headless --seed 1 --frames frames
    settle "$work/run/frames/000100.png" "$ROOT/docs/shots/precalcs.png" picture
    ;;
  sheet)
    build assetsheet
    "$BUILD_DIR/tools/assetgen/art/assetsheet" "$work/assets.png" >/dev/null
    settle "$work/assets.png" "$ROOT/docs/assets.png" picture
    ;;
  sonogram)
    need sonogram openmpt123 openmpt123 && need sonogram sox sox || continue
    build tunemod
    "$BUILD_DIR/tools/assetgen/tune/tunemod" "$work/plim.mod" >/dev/null
    openmpt123 --quiet --render --stereo 50 "$work/plim.mod" >/dev/null 2>&1
    sox -V1 "$work/plim.mod.wav" -n remix 1,2 spectrogram -x 1200 -y 360 -z 90 \
      -t "plim: the tune (openmpt123 render, 128 s)" -o "$work/tune-sonogram.png"
    settle "$work/tune-sonogram.png" "$ROOT/docs/tune-sonogram.png" picture
    ;;
  clip)
    need clip ffmpeg ffmpeg || continue
    build plim
    plim_here --headless --video-exact --video plim.mp4
    ffmpeg -v error -ss 13.5 -t 10 -i "$work/run/plim.mp4" "$work/clip-title.mp4"
    settle "$work/clip-title.mp4" "$ROOT/docs/clip-title.mp4" video
    ;;
  page)
    need page node nodejs && need page chromium chromium || continue
    if ((check)); then
      if [ ! -f "$WEB_DIR/site/index.html" ] || [ ! -d "$ROOT/tests/web/node_modules/puppeteer-core" ]; then
        unchecked+=("page (needs the page built by ./scripts/build-web.sh and the modules of tests/web, npm ci)")
        continue
      fi
    else
      WEB_DIR=$WEB_DIR "$ROOT/scripts/build-web.sh" >"$work/web.log" 2>&1 ||
        { cat "$work/web.log" >&2; echo "update-pictures.sh: the page did not build" >&2; exit 1; }
      if [ ! -d "$ROOT/tests/web/node_modules/puppeteer-core" ]; then
        command -v npm >/dev/null || need page npm npm
        (cd "$ROOT/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
      fi
    fi
    node "$ROOT/tests/web/screenshot.mjs" "$WEB_DIR/site" "$work/web-page.png" "$work/web-phone.png"
    settle "$work/web-page.png" "$ROOT/docs/web-page.png" picture
    settle "$work/web-phone.png" "$ROOT/docs/web-phone.png" picture
    ;;
  esac
done

((check)) || exit 0
for f in "${current[@]}"; do echo "current: $f"; done
for f in "${stale[@]}"; do echo "STALE:   $f"; done
for f in "${unchecked[@]}"; do echo "NOT CHECKED: $f"; done
if ((${#stale[@]})); then
  echo "pictures: ${#stale[@]} stale; ./scripts/update-pictures.sh remakes them (then look at them and commit)"
  exit 1
fi
((${#unchecked[@]} == 0)) || exit 77
echo "pictures: all ${#current[@]} current"

#!/bin/sh
# Runs plim headless with a fixed seed, capturing every frame and the audio, and prints one
# digest line per output file (every frame, the WAV, the files the demo left in its
# directory). With a second argument, compares against a digest written earlier and fails on
# any difference: an optimisation must not change a single output byte.
#
#   bench/same_output.sh build/plim > before.txt     # before the change
#   bench/same_output.sh build/plim before.txt       # after it
set -eu
plim=${1:?usage: same_output.sh PLIM_BINARY [REFERENCE_DIGEST]}
reference=${2:-}
here=$(cd "$(dirname "$0")/.." && pwd)
data=${PLIM_DATA:-$here/data}
work=$(mktemp -d "${TMPDIR:-/tmp}/plim-same-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -r "$data" "$work/run"
"$plim" --headless --seed 1 --dir "$work/run" --frames "$work/frames" --wav "$work/audio.wav" \
  > "$work/stdout" 2> "$work/stderr" || { echo "plim failed:" >&2; cat "$work/stderr" >&2; exit 1; }
digest=$work/digest
(cd "$work" && sha256sum stdout audio.wav run/* frames/*) > "$digest"
if [ -z "$reference" ]; then
  cat "$digest"
  exit 0
fi
if diff "$reference" "$digest" > "$work/diff"; then
  echo "same output: $(grep -c frames/ "$digest") frames, audio and files identical"
else
  echo "OUTPUT DIFFERS ($(grep -c '^>' "$work/diff") files):" >&2
  head -20 "$work/diff" >&2
  exit 1
fi

#!/usr/bin/env bash
# Sets up and builds plim, then runs the whole test suite: unit and end-to-end tests, the
# asset check, and the whole demo under the address and undefined-behaviour sanitizers.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export PLIM_EXTRA_PACKAGES="ffmpeg xvfb xauth x11-utils openmpt123 clang-14 libclang-rt-14-dev ${PLIM_EXTRA_PACKAGES:-}"
source "$ROOT/scripts/setup.sh"

echo "== assets: regenerating must give the committed bytes"
"$BUILD_DIR/tools/assetgen/assetgen" --check --root "$ROOT"

echo "== unit and end-to-end tests"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"

echo "== the whole demo under the address and undefined-behaviour sanitizers"
ASAN_DIR="$ROOT/build-asan"
cmake -S "$ROOT" -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIM_SANITIZE=ON \
  -DBUILD_TESTING=OFF -DPLIM_BENCH=OFF >/dev/null
cmake --build "$ASAN_DIR" -j "$(nproc)" --target plim
run=$(mktemp -d)
cp "$ROOT"/data/* "$run"/ 2>/dev/null || true
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  "$ASAN_DIR/plim" --headless --seed 1 --dir "$run" >"$run/stdout.txt"
grep -qx 'this was "plim" by quib' "$run/stdout.txt" || { echo "the sanitized run did not finish"; exit 1; }
rm -rf "$run"

echo "== the window front end's threads under the thread sanitizer (dummy video and audio)"
TSAN_DIR="$ROOT/build-tsan"
cmake -S "$ROOT" -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIM_TSAN=ON \
  -DBUILD_TESTING=OFF -DPLIM_BENCH=OFF >/dev/null
cmake --build "$TSAN_DIR" -j "$(nproc)" --target plim
run=$(mktemp -d)
cp "$ROOT"/data/* "$run"/ 2>/dev/null || true
TSAN_OPTIONS=halt_on_error=1:exitcode=66 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "$TSAN_DIR/plim" --seed 1 --dir "$run" --start 120 >"$run/stdout.txt"
grep -qx 'this was "plim" by quib' "$run/stdout.txt" || { echo "the thread-sanitized run did not finish"; exit 1; }
rm -rf "$run"
echo "== all checks passed"

#!/usr/bin/env bash
# Sets up and builds plim, then runs the whole test suite: unit and end-to-end tests, the
# asset check, the whole demo, the fault injection and the replaced data files under the
# address and undefined-behaviour sanitizers, the window front end under the thread sanitizer,
# and a bounded run of every fuzz target from its committed corpus.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export PLIM_EXTRA_PACKAGES="ffmpeg xvfb xauth x11-utils xdotool openmpt123 sox clang-14 libclang-rt-14-dev chromium ${PLIM_EXTRA_PACKAGES:-}"
source "$ROOT/scripts/setup.sh"

echo "== assets: regenerating must give the committed bytes"
"$BUILD_DIR/tools/assetgen/assetgen" --check --root "$ROOT"

echo "== unit and end-to-end tests (every label but browser, which the web stage runs)"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" -LE browser

echo "== the web page: built with emscripten, checked in headless Chromium"
"$ROOT/scripts/build-web.sh"
# Debian's npm, unless the node in use brought its own.
command -v npm >/dev/null || plim_install_missing npm
(cd "$ROOT/tests/web" && npm ci --no-audit --no-fund --loglevel=error)
# The check runs under CTest (label browser); here it may not be skipped.
cmake -S "$ROOT" -B "$BUILD_DIR" -DPLIM_WEB_DIR="${WEB_DIR:-$ROOT/build-web}" >/dev/null
PLIM_REQUIRE_ALL=1 ctest --test-dir "$BUILD_DIR" --output-on-failure -L browser
"$ROOT/scripts/update-pictures.sh" --check page

echo "== the whole demo under the address and undefined-behaviour sanitizers"
ASAN_DIR="$ROOT/build-asan"
cmake -S "$ROOT" -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIM_SANITIZE=ON \
  -DBUILD_TESTING=ON -DPLIM_BENCH=OFF >/dev/null
cmake --build "$ASAN_DIR" -j "$(nproc)" --target plim hardening_fault_test hardening_files_test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
run=$(mktemp -d)
cp "$ROOT"/data/* "$run"/ 2>/dev/null || true
"$ASAN_DIR/plim" --headless --seed 1 --dir "$run" >"$run/stdout.txt"
grep -qx 'this was "plim" by quib' "$run/stdout.txt" || { echo "the sanitized run did not finish"; exit 1; }
rm -rf "$run"

echo "== every file operation and allocation failed in turn, under the sanitizers"
PLIM_DATA="$ROOT/data" "$ASAN_DIR/tests/hardening/hardening_fault_test" >"$ASAN_DIR/fault_injection.log" 2>&1 ||
  { cat "$ASAN_DIR/fault_injection.log"; echo "fault injection: failures under the sanitizers"; exit 1; }
grep '^fault injection' "$ASAN_DIR/fault_injection.log"
echo "== replaced data files under the sanitizers"
shards=$(nproc)
pids=()
for ((i = 0; i < shards; i++)); do
  PLIM_DATA="$ROOT/data" GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
    "$ASAN_DIR/tests/hardening/hardening_files_test" --gtest_brief=1 >"$ASAN_DIR/replaced_files_$i.log" 2>&1 &
  pids+=($!)
done
failed=0
for ((i = 0; i < shards; i++)); do
  wait "${pids[$i]}" || { failed=1; cat "$ASAN_DIR/replaced_files_$i.log"; }
done
((failed == 0)) || { echo "replaced data files: failures under the sanitizers"; exit 1; }
unset ASAN_OPTIONS UBSAN_OPTIONS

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
# A fatal stop in the middle of the show (the title part's light picture is missing) ends the
# front end's threads as cleanly as a normal end. The stop is expected: its message is checked,
# not shown.
run=$(mktemp -d)
cp "$ROOT"/data/* "$run"/ 2>/dev/null || true
rm -f "$run/gljus.sci"
status=0
TSAN_OPTIONS=halt_on_error=1:exitcode=66 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  "$TSAN_DIR/plim" --seed 1 --dir "$run" --start 8 >"$run/stdout.txt" 2>"$run/stderr.txt" ||
  status=$?
grep -q '^Runtime error 2 at ' "$run/stdout.txt" && grep -q 'gljus\.sci' "$run/stderr.txt" &&
  ((status == 2)) || {
  echo "the thread-sanitized fatal stop ended with status $status"
  cat "$run/stdout.txt" "$run/stderr.txt"
  exit 1
}
echo "expected fatal stop (gljus.sci removed on purpose): run-time error 2, threads ended cleanly"
rm -rf "$run"
# Pause, seek to the next, the previous and the first part, an Esc tap and Q, pressed in a real
# window (Xvfb), while the emulation, the audio callback and the window run. The window draws
# with SDL's own software renderer: a GL driver is not built for the sanitizer.
TSAN_OPTIONS=halt_on_error=1:exitcode=66 PLIM_PATIENCE=60 SDL_RENDER_DRIVER=software \
  SDL_FRAMEBUFFER_ACCELERATION=0 PLIM_DATA="$ROOT/data" \
  "$ROOT/tests/host/window_controls.sh" "$TSAN_DIR/plim" ||
  { echo "the thread-sanitized window run with pause and seeks failed"; exit 1; }
echo "== every fuzz target for a bounded time, from its committed corpus and regression inputs"
FUZZ_DIR="$ROOT/build-fuzz"
FUZZ_SECONDS=${FUZZ_SECONDS:-25}
targets=()
for src in "$ROOT"/fuzz/fuzz_*.cpp; do targets+=("$(basename "$src" .cpp)"); done
CXX=clang++-14 cmake -S "$ROOT" -B "$FUZZ_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIM_FUZZ=ON \
  -DBUILD_TESTING=OFF -DPLIM_BENCH=OFF >/dev/null
cmake --build "$FUZZ_DIR" -j "$(nproc)" --target "${targets[@]}"
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  work=$(mktemp -d)
  regressions="$ROOT/fuzz/regressions/$name"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    "$FUZZ_DIR/fuzz/$target" "$regressions"/* >"$work/regressions.log" 2>&1 ||
      { cat "$work/regressions.log"; echo "$target: a regression input fails again"; exit 1; }
  fi
  # New inputs go to the scratch directory; the committed corpus stays as it is.
  if ! "$FUZZ_DIR/fuzz/$target" -max_total_time="$FUZZ_SECONDS" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work" "$ROOT/fuzz/corpus/$name" >"$work/fuzz.log" 2>&1; then
    tail -n 60 "$work/fuzz.log"
    echo "$target found a failing input in $work; add it (minimised) to fuzz/regressions/$name"
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log")
  echo "$target: $runs executions in ${FUZZ_SECONDS} s, no failure"
  rm -rf "$work"
done
echo "== all checks passed"

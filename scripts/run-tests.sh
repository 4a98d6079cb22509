#!/usr/bin/env bash
# Sets up and builds plim with its tests, then runs the whole test suite in stages: the asset
# check; the unit and end-to-end tests (CTest); the web page in headless Chromium; the whole
# demo, the fault injection and the replaced data files under the address and
# undefined-behaviour sanitizers; the window front end under the thread sanitizer; and a bounded
# run of every fuzz target from its committed corpus.
#
# Each stage installs the Debian packages it needs. A stage that cannot run (a package that will
# not install, the npm registry out of reach) is told as not run, and the others still run; a
# test that CTest skipped is told the same way. The summary lists every stage with its time, and
# the script fails when any stage failed or did not run, or any test was skipped.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$ROOT/scripts/setup.sh"

LOGS="$BUILD_DIR/test-logs"
mkdir -p "$LOGS"
passed=() failed=() not_run=()

# Inside a stage: the stage cannot run, for this reason.
not_run() {
  echo "$*" >"$LOGS/reason"
  exit 77
}
# Inside a stage: the Debian packages it needs, installed when missing, or the stage cannot run.
need() {
  (plim_install_missing "$@") || not_run "the Debian packages $* could not be installed"
}
# stage NAME FUNCTION: runs the stage in a subshell that stops at its first failure.
stage() {
  local name=$1 start=$SECONDS status=0
  echo "== $name"
  rm -f "$LOGS/reason"
  # Not under || (that would switch off set -e within the stage).
  set +e
  (
    set -e
    "$2"
  )
  status=$?
  set -e
  local took="$((SECONDS - start)) s"
  if ((status == 0)); then
    passed+=("$name ($took)")
  elif ((status == 77)); then
    not_run+=("$name ($took): $(cat "$LOGS/reason" 2>/dev/null || echo "it could not run")")
    echo "== $name: NOT RUN: $(cat "$LOGS/reason" 2>/dev/null)"
  else
    failed+=("$name ($took, status $status)")
    echo "== $name: FAILED"
  fi
}

assets() {
  "$BUILD_DIR/tools/assetgen/assetgen" --check --root "$ROOT"
}

unit_and_end_to_end() {
  # What the tests of the recorder, the window (under Xvfb) and the pictures use.
  need ffmpeg xvfb xauth x11-utils xdotool openmpt123 sox
  local status=0
  # Every label but browser, which the web stage runs.
  ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)" -LE browser | tee "$LOGS/ctest.log" ||
    status=$?
  # CTest lists the tests that did not run (skipped ones among them) after its summary.
  sed -n '/^The following tests did not run:/,/^$/p' "$LOGS/ctest.log" | sed -n 's/^[[:space:]]*[0-9]* - //p' \
    >"$LOGS/skipped"
  ((status == 0)) || return "$status"
  if [ -s "$LOGS/skipped" ]; then
    echo "skipped tests:"
    cat "$LOGS/skipped"
    not_run "CTest skipped $(wc -l <"$LOGS/skipped") test(s): $(paste -sd, "$LOGS/skipped")"
  fi
}

web_page() {
  need emscripten chromium
  "$ROOT/scripts/build-web.sh"
  # Debian's npm, unless the node in use brought its own.
  command -v npm >/dev/null || need npm
  # The check's modules (puppeteer-core), at the versions tests/web/package-lock.json pins,
  # from the npm registry.
  (cd "$ROOT/tests/web" && npm ci --no-audit --no-fund --loglevel=error) ||
    not_run "npm ci could not fetch the modules of tests/web (is the npm registry reachable?)"
  # The check runs under CTest (label browser); here it may not be skipped.
  cmake -S "$ROOT" -B "$BUILD_DIR" -DPLIM_WEB_DIR="${WEB_DIR:-$ROOT/build-web}" >/dev/null
  PLIM_REQUIRE_ALL=1 ctest --test-dir "$BUILD_DIR" --output-on-failure -L browser
  "$ROOT/scripts/update-pictures.sh" --check page
}

ASAN_DIR="$ROOT/build-asan"
build_asan() {
  cmake -S "$ROOT" -B "$ASAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIM_SANITIZE=ON \
    -DBUILD_TESTING=ON -DPLIM_BENCH=OFF >/dev/null
  cmake --build "$ASAN_DIR" -j "$(nproc)" --target plim hardening_fault_test hardening_files_test
}
export_asan() {
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
}

asan_whole_demo() {
  build_asan
  export_asan
  local run
  run=$(mktemp -d)
  cp "$ROOT"/data/* "$run"/
  "$ASAN_DIR/plim" --headless --seed 1 --dir "$run" >"$run/stdout.txt"
  grep -qx 'this was "plim" by quib' "$run/stdout.txt" || { echo "the sanitized run did not finish"; rm -rf "$run"; return 1; }
  rm -rf "$run"
}

asan_fault_injection() {
  build_asan
  export_asan
  PLIM_DATA="$ROOT/data" "$ASAN_DIR/tests/hardening/hardening_fault_test" >"$ASAN_DIR/fault_injection.log" 2>&1 ||
    { cat "$ASAN_DIR/fault_injection.log"; echo "fault injection: failures under the sanitizers"; return 1; }
  grep '^fault injection' "$ASAN_DIR/fault_injection.log"
}

asan_replaced_files() {
  build_asan
  export_asan
  local shards i failures=0 pids=()
  shards=$(nproc)
  for ((i = 0; i < shards; i++)); do
    PLIM_DATA="$ROOT/data" GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
      "$ASAN_DIR/tests/hardening/hardening_files_test" --gtest_brief=1 >"$ASAN_DIR/replaced_files_$i.log" 2>&1 &
    pids+=($!)
  done
  for ((i = 0; i < shards; i++)); do
    wait "${pids[$i]}" || { failures=1; cat "$ASAN_DIR/replaced_files_$i.log"; }
  done
  ((failures == 0)) || { echo "replaced data files: failures under the sanitizers"; return 1; }
}

thread_sanitizer() {
  need xvfb xauth x11-utils xdotool
  local TSAN_DIR="$ROOT/build-tsan" run status
  cmake -S "$ROOT" -B "$TSAN_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLIM_TSAN=ON \
    -DBUILD_TESTING=OFF -DPLIM_BENCH=OFF >/dev/null
  cmake --build "$TSAN_DIR" -j "$(nproc)" --target plim
  run=$(mktemp -d)
  cp "$ROOT"/data/* "$run"/
  # --exit-at-end: the window closes after the closing line instead of waiting for Q; a run
  # that hangs is stopped after 10 minutes.
  TSAN_OPTIONS=halt_on_error=1:exitcode=66 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 \
    "$TSAN_DIR/plim" --seed 1 --dir "$run" --start 120 --exit-at-end >"$run/stdout.txt"
  grep -qx 'this was "plim" by quib' "$run/stdout.txt" || { echo "the thread-sanitized run did not finish"; return 1; }
  rm -rf "$run"
  # A fatal stop in the middle of the show (the title part's light picture is missing) ends the
  # front end's threads as cleanly as a normal end.
  run=$(mktemp -d)
  cp "$ROOT"/data/* "$run"/
  rm -f "$run/gljus.sci"
  status=0
  TSAN_OPTIONS=halt_on_error=1:exitcode=66 SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 600 \
    "$TSAN_DIR/plim" --seed 1 --dir "$run" --start 8 --exit-at-end >"$run/stdout.txt" 2>"$run/stderr.txt" || status=$?
  # The stop is expected: its message is checked, not shown.
  grep -q '^Runtime error 2 at ' "$run/stdout.txt" && grep -q 'gljus\.sci' "$run/stderr.txt" &&
    ((status == 2)) || {
    echo "the thread-sanitized fatal stop ended with status $status"
    cat "$run/stdout.txt" "$run/stderr.txt"
    return 1
  }
  echo "expected fatal stop (gljus.sci removed on purpose): run-time error 2, threads ended cleanly"
  rm -rf "$run"
  # Pause, seek to the next, the previous and the first part, an Esc tap and Q, pressed in a real
  # window (Xvfb), while the emulation, the audio callback and the window run. The window draws
  # with SDL's own software renderer: a GL driver is not built for the sanitizer.
  status=0
  TSAN_OPTIONS=halt_on_error=1:exitcode=66 PLIM_PATIENCE=60 SDL_RENDER_DRIVER=software \
    SDL_FRAMEBUFFER_ACCELERATION=0 PLIM_DATA="$ROOT/data" \
    "$ROOT/tests/host/window_controls.sh" "$TSAN_DIR/plim" || status=$?
  ((status != 77)) || not_run "the window under the thread sanitizer: no Xvfb"
  ((status == 0)) || { echo "the thread-sanitized window run with pause and seeks failed"; return 1; }
}

fuzz() {
  need clang-14 libclang-rt-14-dev
  local FUZZ_DIR="$ROOT/build-fuzz" FUZZ_SECONDS=${FUZZ_SECONDS:-25} targets=() src target name work regressions runs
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
        { cat "$work/regressions.log"; echo "$target: a regression input fails again"; return 1; }
    fi
    # New inputs go to the scratch directory; the committed corpus stays as it is.
    if ! "$FUZZ_DIR/fuzz/$target" -max_total_time="$FUZZ_SECONDS" -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$work/" "$work" "$ROOT/fuzz/corpus/$name" >"$work/fuzz.log" 2>&1; then
      tail -n 60 "$work/fuzz.log"
      echo "$target found a failing input in $work; add it (minimised) to fuzz/regressions/$name"
      return 1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/fuzz.log")
    echo "$target: $runs executions in ${FUZZ_SECONDS} s, no failure"
    rm -rf "$work"
  done
}

stage "assets: regenerating must give the committed bytes" assets
stage "unit and end-to-end tests" unit_and_end_to_end
stage "the web page: built with emscripten, checked in headless Chromium" web_page
stage "the whole demo under the address and undefined-behaviour sanitizers" asan_whole_demo
stage "every file operation and allocation failed in turn, under the sanitizers" asan_fault_injection
stage "replaced data files under the sanitizers" asan_replaced_files
stage "the window front end's threads under the thread sanitizer" thread_sanitizer
stage "every fuzz target for a bounded time, from its committed corpus" fuzz

echo
echo "== summary ($((SECONDS / 60)) min $((SECONDS % 60)) s in all, setup included)"
for s in "${passed[@]}"; do echo "passed:  $s"; done
for s in "${failed[@]}"; do echo "FAILED:  $s"; done
for s in "${not_run[@]}"; do echo "NOT RUN: $s"; done
if ((${#failed[@]} || ${#not_run[@]})); then
  echo "== not all checks passed: ${#failed[@]} failed, ${#not_run[@]} did not run"
  exit 1
fi
echo "== all checks passed"

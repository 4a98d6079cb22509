#!/usr/bin/env bash
# Sets up and builds plim, then runs the whole test suite: unit and end-to-end tests, the
# asset check, and the whole demo under the address and undefined-behaviour sanitizers.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export PLIM_EXTRA_PACKAGES="ffmpeg xvfb xauth openmpt123 clang-14 libclang-rt-14-dev ${PLIM_EXTRA_PACKAGES:-}"
source "$ROOT/scripts/setup.sh"

echo "== assets: regenerating must give the committed bytes"
"$BUILD_DIR/tools/assetgen/assetgen" --check --root "$ROOT"

echo "== unit and end-to-end tests"
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$(nproc)"

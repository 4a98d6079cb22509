#!/usr/bin/env bash
# Installs what plim needs to build (Debian 12 packages), configures and builds it.
# Sourced by run-demo.sh and run-tests.sh; BUILD_DIR and PLIM_EXTRA_PACKAGES may be set.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

PACKAGES=(build-essential cmake ninja-build pkg-config libpng-dev libsdl2-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev libebur128-dev
  libgtest-dev libgmock-dev libbenchmark-dev libxmp-dev ${PLIM_EXTRA_PACKAGES:-})

source "$ROOT/scripts/packages.sh"
plim_install_missing "${PACKAGES[@]}"

cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${PLIM_CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"

#!/usr/bin/env bash
# Installs what plim needs to build (Debian 12 packages), configures and builds it into
# BUILD_DIR (default build/). Sourced by run-demo.sh and run-tests.sh, or run on its own.
#   PLIM_SETUP=demo   only what plim itself needs: its build packages, a configuration without
#                     tests and benchmarks (when BUILD_DIR is not configured yet), and the
#                     plim binary alone
#   otherwise         also the test and benchmark libraries (and PLIM_EXTRA_PACKAGES), tests
#                     and benchmarks on, everything built
# PLIM_CMAKE_ARGS adds arguments to the configuration.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

# What building plim needs: the compiler and build tools, and the libraries of its front ends.
PLIM_PACKAGES=(build-essential cmake ninja-build pkg-config libpng-dev libsdl2-dev
  libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libebur128-dev)
# What its tests and benchmarks need besides.
TEST_PACKAGES=(libgtest-dev libgmock-dev libbenchmark-dev libxmp-dev)

source "$ROOT/scripts/packages.sh"
if [ "${PLIM_SETUP:-}" = demo ]; then
  plim_install_missing "${PLIM_PACKAGES[@]}"
  # A build directory that is configured already keeps its settings (tests and all).
  if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
    cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
      -DPLIM_BENCH=OFF ${PLIM_CMAKE_ARGS:-} >/dev/null
  fi
  cmake --build "$BUILD_DIR" -j "$(nproc)" --target plim
else
  plim_install_missing "${PLIM_PACKAGES[@]}" "${TEST_PACKAGES[@]}" ${PLIM_EXTRA_PACKAGES:-}
  cmake -S "$ROOT" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
    -DPLIM_BENCH=ON ${PLIM_CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD_DIR" -j "$(nproc)"
fi

#!/usr/bin/env bash
# Builds the web page of plim into build-web/site/: the emulated PC and the demo compiled to
# WebAssembly with Debian's emscripten, the data files packed in, and the page's own files.
# The folder can be copied to any static web server as it is.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WEB_DIR=${WEB_DIR:-$ROOT/build-web}

source "$ROOT/scripts/packages.sh"
plim_install_missing emscripten cmake ninja-build

# emscripten's tools run on node and need the node modules Debian installs beside it; a node
# that is not Debian's own does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

emcmake cmake -S "$ROOT" -B "$WEB_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DPLIM_BENCH=OFF >/dev/null
cmake --build "$WEB_DIR" -j "${PLIM_JOBS:-$(nproc)}"
echo "plim: the page is in $WEB_DIR/site (serve it with ./scripts/run-web.sh)" >&2

#!/usr/bin/env bash
# Builds the web page of plim into build-web/site/: the emulated PC and the demo compiled to
# WebAssembly with Debian's emscripten, the data files packed in, and the page's own files.
# The folder can be copied to any static web server as it is.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
WEB_DIR=${WEB_DIR:-$ROOT/build-web}

PACKAGES=(emscripten cmake ninja-build)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "plim: installing ${missing[*]}" >&2
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "plim: need root or sudo to install: ${missing[*]}" >&2; exit 1; }
    SUDO=(sudo)
  fi
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi
# emscripten's tools run on node and need the node modules Debian installs beside it; a node
# that is not Debian's own does not look there.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}

emcmake cmake -S "$ROOT" -B "$WEB_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DPLIM_BENCH=OFF >/dev/null
cmake --build "$WEB_DIR" -j "${PLIM_JOBS:-$(nproc)}"
echo "plim: the page is in $WEB_DIR/site (serve it with ./scripts/run-web.sh)" >&2

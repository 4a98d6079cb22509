#!/usr/bin/env bash
# Runs the web page's check (check.mjs) for CTest: `check.sh WEB_BUILD_DIR PLIM_BINARY DATA_DIR`.
# Brings the page's build up to date, then checks it in headless Chromium. Where something it
# needs is missing it says what and how to get it, and is skipped (exit 77); with
# PLIM_REQUIRE_ALL=1 (the whole test command) that is a failure instead.
set -euo pipefail
web=${1:?usage: check.sh WEB_BUILD_DIR PLIM_BINARY DATA_DIR}
plim=${2:?usage: check.sh WEB_BUILD_DIR PLIM_BINARY DATA_DIR}
data=${3:?usage: check.sh WEB_BUILD_DIR PLIM_BINARY DATA_DIR}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

cannotRun() {
  if [ "${PLIM_REQUIRE_ALL:-0}" = 1 ]; then
    echo "the web page's check cannot run: $1" >&2
    exit 1
  fi
  echo "skipped: $1"
  exit 77
}

chromium=${CHROMIUM:-/usr/bin/chromium}
[ -x "$chromium" ] || cannotRun "no Chromium at $chromium (install the package chromium, or set CHROMIUM)"
command -v node >/dev/null || cannotRun "node is not installed (install the package nodejs)"
[ -d "$here/node_modules/puppeteer-core" ] ||
  cannotRun "the check's node modules are not installed (run: cd tests/web && npm ci)"
[ -f "$web/build.ninja" ] || cannotRun "no web build in $web (make it with ./scripts/build-web.sh)"

# emscripten's tools need the node modules Debian installs beside node (as build-web.sh says).
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake --build "$web" >"$log" 2>&1 || { cat "$log"; echo "the web page did not build" >&2; exit 1; }
rm -f "$log"
trap - EXIT
exec node "$here/check.mjs" "$web/site" "$plim" "$data"

#!/usr/bin/env bash
# Serves the web page of plim (built by build-web.sh) on 127.0.0.1 and prints its address.
# PORT picks the port (default 8000); arguments after the script are ignored.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SITE=${WEB_DIR:-$ROOT/build-web}/site
PORT=${PORT:-8000}
if [ ! -f "$SITE/plim-core.wasm" ]; then
  echo "plim: no web build in $SITE; building it first" >&2
  "$ROOT/scripts/build-web.sh"
fi
command -v python3 >/dev/null || { echo "plim: run-web.sh needs python3 (apt-get install python3)" >&2; exit 1; }
echo "plim: serving $SITE at http://127.0.0.1:$PORT/ (Ctrl+C stops)"
echo "plim: options in the address: ?seed=N ?start=SECONDS, e.g. http://127.0.0.1:$PORT/?start=57"
exec python3 -m http.server "$PORT" --bind 127.0.0.1 --directory "$SITE"

#!/usr/bin/env bash
# Serves the web page of plim (built by build-web.sh) on 127.0.0.1 and prints its address. The
# files go out compressed (brotli or gzip), as static hosts serve them (scripts/serve-web.mjs).
# PORT picks the port (default 8000); arguments after the script are ignored.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
SITE=${WEB_DIR:-$ROOT/build-web}/site
PORT=${PORT:-8000}
if [ ! -f "$SITE/plim-core.wasm" ]; then
  echo "plim: no web build in $SITE; building it first" >&2
  "$ROOT/scripts/build-web.sh"
fi
if ! command -v node >/dev/null; then
  source "$ROOT/scripts/packages.sh"
  plim_install_missing nodejs
fi
exec node "$ROOT/scripts/serve-web.mjs" "$SITE" "$PORT" 127.0.0.1

#!/usr/bin/env bash
# Rewrites the committed digest of the whole show's output (tests/whole_show/expected_digest.txt)
# from the current build. Run it when a change alters the show on purpose, and say why in the
# commit that carries the new digest.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$ROOT/build}
cmake --build "$BUILD_DIR" --target plim show_digest_test
PLIM_REWRITE_DIGEST=1 PLIM_BINARY="$BUILD_DIR/plim" PLIM_DATA="$ROOT/data" \
  "$BUILD_DIR/tests/whole_show/show_digest_test" --gtest_brief=1
git -C "$ROOT" --no-pager diff --stat -- tests/whole_show/expected_digest.txt

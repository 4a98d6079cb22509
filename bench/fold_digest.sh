#!/usr/bin/env bash
# Folds a digest of every output file (as bench/same_output.sh prints it) into the committed
# digest's form, using the committed digest's frame counts: so the two can be compared line by
# line. Usage: bench/fold_digest.sh SAME_OUTPUT_DIGEST
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
full=${1:?usage: fold_digest.sh SAME_OUTPUT_DIGEST}
start=1
grep '^frames ' "$ROOT/tests/whole_show/expected_digest.txt" | while read -r _ rest; do
  count=$(awk '{print $(NF-1)}' <<<"$rest")
  step=$(awk '{NF-=2; print}' <<<"$rest")
  sum=$(grep '  frames/' "$full" | sed -n "${start},$((start + count - 1))p" | sha256sum | cut -c1-64)
  echo "frames $step $count $sum"
  start=$((start + count))
done
grep -v '  frames/' "$full" | awk '{print "file " $2 " " $1}'

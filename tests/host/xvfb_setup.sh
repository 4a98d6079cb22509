# Sourced by the window tests under Xvfb: `needTools TOOL...` skips the test (exit 77) when one
# is missing; then $work is a scratch directory, removed at exit, holding a copy of the data.
needTools() {
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
  done
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "${PLIM_DATA:-data}"/* "$work"/ 2>/dev/null || true

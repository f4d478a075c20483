#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# screenshots_test.sh SOURCE BINDIR OUTDIR: makes the README's pictures into
# OUTDIR and compares them with the committed docs/screens/*.svg.
set -uo pipefail
src=$1 bin=$2 out=$3
rm -rf "$out"
bash "$src/scripts/screenshots.sh" "$out" "$bin" || exit 1
status=0
for f in "$src"/docs/screens/*.svg; do
  n=$(basename "$f")
  if [ ! -f "$out/$n" ]; then echo "no longer made: $n"; status=1
  elif ! cmp -s "$f" "$out/$n"; then echo "differs from the screen: docs/screens/$n (new one in $out/$n)"; status=1; fi
done
for f in "$out"/*.svg; do
  [ -f "$src/docs/screens/$(basename "$f")" ] || { echo "not committed: docs/screens/$(basename "$f")"; status=1; }
done
[ $status -eq 0 ] || echo "refresh with: bash scripts/screenshots.sh docs/screens"
exit $status

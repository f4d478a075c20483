#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# man_render_test.sh PAGE...: every page renders with no warning at all
# under groff's man macros (what `man -l PAGE` shows). Skips (77) without groff.
set -uo pipefail
command -v groff >/dev/null || { echo "groff is not installed: skipped"; exit 77; }
status=0
for page in "$@"; do
  out=$(groff -man -ww -z "$page" 2>&1)
  if [ -n "$out" ]; then
    echo "$page:"; echo "$out"
    status=1
  fi
done
exit $status

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# screenshots.sh OUTDIR [BINDIR]: the README's pictures, as SVG in the PC's
# colours, from the headless front end's last page (MERIDAN_PAGE_SVG), with
# a demo station and the small country file of docs/screens/. BINDIR holds
# the built programs (default build/bin). The test screenshots_match_docs
# compares them with docs/screens/*.svg; after a change to a screen, refresh
# those with:  bash scripts/screenshots.sh docs/screens
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
bin=$(cd "${2:-$root/build/bin}" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/meridan-screens-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
unset MERIDAN_LPT1 MERIDAN_LPT2 MERIDAN_LPT3 MERIDAN_SCREEN MERIDAN_PAGE MERIDAN_FREEMEM NO_COLOR
export MERIDAN_FRONTEND=headless

"$bin/meridan" setup --call PA3XYZ --locator JO22FD >/dev/null
# The pictures show the list as the demo file gives it, without the
# records import adds for the search of one-letter prefixes' calls.
"$bin/mrdn-prefix" import "$root/docs/screens/demo-cty.dat" --out meridan.prf --literal >/dev/null
"$bin/mrdn-prefix" index meridan.prf >/dev/null

# shot NAME KEYS COMMAND...: the page the program shows when KEYS run out.
shot() {
  local name=$1 keys=$2
  shift 2
  rm -f "$out/$name.svg"
  MERIDAN_KEYS=$keys MERIDAN_PAGE_SVG="$out/$name.svg" "$@" >/dev/null
  [ -s "$out/$name.svg" ] || { echo "screenshots.sh: no picture of $name" >&2; exit 1; }
}
shot launcher '"i"' "$bin/meridan"
# The same as a terminal without colours (or NO_COLOR=1) shows it.
shot launcher-mono '"i"' env NO_COLOR=1 "$bin/meridan"
shot manual-menu '' "$bin/meridan" start MRDN_E01
shot viewer 'Enter Enter' "$bin/meridan" start MRDN_E01
shot editor-menu '' "$bin/meridan" start MRDN_E02
# The distance/angle pass fills the list the later pictures show.
shot progress '"n" "c" "y"' "$bin/meridan" start MRDN_E02
shot browser '"a"' "$bin/meridan" start MRDN_E02
shot record-form '"e" "PA" Enter' "$bin/meridan" start MRDN_E02

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Set-up, build, a demo station in demo/, and the launcher in the terminal.
# Only what running needs: the four programs, in build-run/ (no tests, no
# benchmarks, no test-only packages; scripts/test.sh builds everything).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
bash scripts/build.sh build-run -DMRDN_TESTS=OFF -DMRDN_BENCH=OFF
mkdir -p demo
# The demo station: a call sign and a locator for the distance/angle pass.
if [ ! -f demo/MERIDAN.DAT ]; then
  (cd demo && ../build-run/bin/meridan setup --call PA3XYZ --locator JO22FD)
fi
# A real prefix list from the country file the hamradio-files package ships.
cty=/usr/share/hamradio-files/cty.dat
if [ ! -f demo/meridan.prf ] && [ -x build-run/bin/mrdn-prefix ] && [ -f "$cty" ]; then
  build-run/bin/mrdn-prefix import "$cty" --out demo/meridan.prf || echo "run.sh: no prefix list imported" >&2
fi
# Its search file (missing, or left empty by an earlier run), without which
# Edit prefix data finds nothing to look up.
if [ -f demo/meridan.prf ] && [ ! -s demo/meridan.pri ] && [ -x build-run/bin/mrdn-prefix ]; then
  build-run/bin/mrdn-prefix index demo/meridan.prf || echo "run.sh: no search file built" >&2
fi
cd demo
exec ../build-run/bin/meridan

#!/usr/bin/env bash
# Set-up, build, a demo station in demo/, and the launcher in the terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh build
mkdir -p demo
# The demo station: a call sign and a locator for the distance/angle pass.
if [ ! -f demo/MERIDAN.DAT ]; then
  (cd demo && ../build/bin/meridan setup --call PA3XYZ --locator JO22FD)
fi
# A real prefix list from the country file the hamradio-files package ships.
cty=/usr/share/hamradio-files/cty.dat
if [ ! -f demo/meridan.prf ] && [ -x build/bin/mrdn-prefix ] && [ -f "$cty" ]; then
  build/bin/mrdn-prefix import "$cty" --out demo/meridan.prf || echo "run.sh: no prefix list imported" >&2
fi
# Its search file (missing, or left empty by an earlier run), without which
# Edit prefix data finds nothing to look up.
if [ -f demo/meridan.prf ] && [ ! -s demo/meridan.pri ] && [ -x build/bin/mrdn-prefix ]; then
  build/bin/mrdn-prefix index demo/meridan.prf || echo "run.sh: no search file built" >&2
fi
cd demo
exec ../build/bin/meridan

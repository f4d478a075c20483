#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# install_test.sh BUILD SCRATCH: installs BUILD into SCRATCH/prefix and runs
# the installed package from a user's folder elsewhere, with no build folder
# on the way: the launcher must find its options where the install put them.
set -euo pipefail
build=$1 scratch=$2
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
rm -rf "$scratch"
mkdir -p "$scratch/user"
trap 'rm -rf "$scratch"' EXIT
P=$scratch/prefix
fail() { echo "install_test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$P" --strip >"$scratch/install.log" || { cat "$scratch/install.log"; fail "install failed"; }

for f in bin/meridan bin/mrdn-prefix lib/meridan/MRDN_E01 lib/meridan/MRDN_E02 \
         share/man/man1/meridan.1 share/man/man1/mrdn-prefix.1 \
         share/man/man1/MRDN_E01.1 share/man/man1/MRDN_E02.1 share/doc/meridan/README.md; do
  [ -e "$P/$f" ] || fail "not installed: $f"
done
for f in bin/meridan bin/mrdn-prefix lib/meridan/MRDN_E01 lib/meridan/MRDN_E02; do
  [ -x "$P/$f" ] || fail "not executable: $f"
done
# --strip leaves no debugging information in the programs.
for f in bin/meridan bin/mrdn-prefix lib/meridan/MRDN_E01 lib/meridan/MRDN_E02; do
  ! readelf -S "$P/$f" | grep -q -e '\.debug_' -e '\.symtab' || fail "not stripped: $f"
done
# Every link of the installed README leads to an installed file.
doc=$P/share/doc/meridan
[ -f "$doc/LICENSE" ] || fail "the licence was not installed"
links=$(grep -o '](\([^)#]*\))' "$doc/README.md" | sed 's/^](\(.*\))$/\1/' | grep -v '://' | sort -u)
[ -n "$links" ] || fail "no links found in the installed README"
for l in $links; do
  [ -f "$doc/$l" ] || fail "the installed README links to $l, which is not installed"
done

# The options are started by the launcher only: they stay off the PATH.
extra=$(cd "$P/bin" && ls | grep -v -x -e meridan -e mrdn-prefix || true)
[ -z "$extra" ] || fail "unexpected in bin/: $extra"

cd "$scratch/user"
export PATH=/usr/bin:/bin
unset MERIDAN_LPT1 MERIDAN_LPT2 MERIDAN_LPT3 MERIDAN_SCREEN MERIDAN_PAGE
"$P/bin/meridan" setup --call PA3XYZ --locator JO22FD >/dev/null || fail "setup failed"
[ -f MERIDAN.DAT ] || fail "setup wrote no MERIDAN.DAT here"
"$P/bin/mrdn-prefix" import "$fixtures/tools/cty_small.dat" --out meridan.prf >/dev/null || fail "import failed"
"$P/bin/mrdn-prefix" index meridan.prf >/dev/null || fail "index failed"

# The editor, headless: its main menu, then the list of every prefix.
status=0
MERIDAN_FRONTEND=headless MERIDAN_KEYS='"a"' MERIDAN_PAGE=page.txt \
  "$P/bin/meridan" start MRDN_E02 2>err.txt || status=$?
[ "$status" -eq 0 ] || { cat err.txt >&2; fail "meridan start MRDN_E02: status $status"; }
[ ! -e '$' ] || fail "the hand-over file was left behind"
grep -q 'Netherlands' page.txt || { cat page.txt >&2; fail "the editor did not list the user's prefix file"; }

# The manual viewer: its topic menu.
status=0
MERIDAN_FRONTEND=headless MERIDAN_KEYS='' MERIDAN_PAGE=page.txt \
  "$P/bin/meridan" start MRDN_E01 2>err.txt || status=$?
[ "$status" -eq 0 ] || { cat err.txt >&2; fail "meridan start MRDN_E01: status $status"; }
[ -s page.txt ] || fail "the manual viewer showed no page"
echo "install_test: the installed package runs from $PWD"

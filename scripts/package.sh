#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# package.sh [OUT]: builds the Debian package from a copy of the tree's
# files in OUT/src (default build-deb/) with dpkg-buildpackage, so that
# nothing is written beside the tree; then checks the .deb and the .changes
# with lintian (no tag may be shown: every one left is overridden, with its
# reason) and every program with hardening-check. The package is
# OUT/meridan_VERSION_ARCH.deb, for `apt install ./OUT/meridan_*.deb`.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "${1:-$top/build-deb}" && cd "${1:-$top/build-deb}" && pwd)
fail() { echo "package.sh: $*" >&2; exit 1; }

rm -rf "$out/src" "$out"/meridan_* "$out"/meridan-dbgsym_* "$out/root" "$out/station"
mkdir -p "$out/src"
# The files git knows of, as they are now (so uncommitted edits count),
# without the build folders.
(cd "$top" && git ls-files -z --cached --others --exclude-standard |
   xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
   tar --null -T - -cf -) | tar -xf - -C "$out/src"

start=$(date +%s)
(cd "$out/src" && DEB_BUILD_OPTIONS="parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}" \
   dpkg-buildpackage -us -uc -b >"$out/build.log" 2>&1) ||
  { tail -15 "$out/build.log" >&2; fail "dpkg-buildpackage failed (log: $out/build.log)"; }
echo "package.sh: built in $(( $(date +%s) - start )) s"
deb=$(ls "$out"/meridan_*.deb)
changes=$(ls "$out"/meridan_*.changes)

# (Its own remarks, such as running as root, go to the error output.)
lintian -I --pedantic --tag-display-limit 0 "$deb" "$changes" >"$out/lintian.txt" 2>"$out/lintian.err" ||
  { cat "$out/lintian.txt" "$out/lintian.err" >&2; fail "lintian failed"; }
[ ! -s "$out/lintian.txt" ] || { cat "$out/lintian.txt" >&2; fail "lintian shows tags"; }

dpkg-deb -x "$deb" "$out/root"
: >"$out/hardening.txt"
for p in usr/bin/meridan usr/bin/mrdn-prefix usr/lib/meridan/MRDN_E01 usr/lib/meridan/MRDN_E02; do
  [ -f "$out/root/$p" ] || fail "not in the package: $p"
  # Control-flow integrity cannot be had on Debian 12 (debian/README.source).
  hardening-check --nocfprotection "$out/root/$p" >>"$out/hardening.txt" 2>&1 ||
    { cat "$out/hardening.txt" >&2; fail "hardening-check: $p"; }
done
# The installed-package test, on the unpacked package.
(cd "$out/src" && mkdir -p "$out/station" &&
   MERIDAN_PREFIX=$out/root/usr AUTOPKGTEST_TMP=$out/station sh debian/tests/station) ||
  fail "debian/tests/station failed on the unpacked package"
echo "package.sh: $deb: lintian clean, hardened, runs"

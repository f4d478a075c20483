#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# setup.sh [run|package|test]: installs what a fresh Debian 12 machine lacks.
#   run      to build and run the programs (scripts/run.sh)
#   package  that, and what building and checking the Debian package
#            needs (scripts/package.sh)
#   test     all that, and what the tests and benchmarks need
#            (scripts/test.sh); the default
# One package a line: add new ones to the list that needs them.
set -euo pipefail
what=${1:-test}

run_pkgs=(
  build-essential
  cmake
  ninja-build
  pkg-config
  libncurses-dev
  libgeographiclib-dev
  libnetcdf-dev
  zlib1g-dev
  hamradio-files
  gmt-gshhg-low
)
package_pkgs=(
  git
  debhelper
  lintian
  devscripts
)
test_pkgs=(
  groff
  libgtest-dev
  libgmock-dev
  libvterm-dev
  libhamlib-dev
  tmux
  strace
  ncurses-term
  clang
  locales
  valgrind
)

case $what in
  run) pkgs=("${run_pkgs[@]}") ;;
  package) pkgs=("${run_pkgs[@]}" "${package_pkgs[@]}") ;;
  test) pkgs=("${run_pkgs[@]}" "${package_pkgs[@]}" "${test_pkgs[@]}") ;;
  *) echo "usage: setup.sh [run|package|test]" >&2; exit 2 ;;
esac
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

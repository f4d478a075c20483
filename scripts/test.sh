#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Set-up, then a normal, a sanitizer and a clang build side by side; every
# test of the first two runs as soon as its build is done. Each step's
# output goes to build-logs/STEP.log; a line says how each step went, and
# the log of every step that failed is printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
logs=$PWD/build-logs
rm -rf "$logs"
mkdir -p "$logs"
jobs=$(nproc)
# The three builds share the processors (and the memory a compile job
# takes): MRDN_BUILD_JOBS jobs at once in all (one a processor), a third
# for each; they have about the same work. The Debian package builds
# beside them from the start: it needs none of their output.
budget=${MRDN_BUILD_JOBS:-$jobs}
build_jobs=$(((budget + 2) / 3))

# step NAME COMMAND...: runs COMMAND into NAME.log; NAME.failed marks a
# failure. The line it prints gives the wall time and the processor time
# (user + system, of every process the step ran).
step() {
  local name=$1 rc=0
  shift
  local TIMEFORMAT='%R %U %S'
  { time "$@" >"$logs/$name.log" 2>&1 || rc=$?; } 2>"$logs/$name.time"
  local took
  took=$(awk '{printf "%.0f s, processors %.0f s", $1, $2 + $3}' "$logs/$name.time")
  if [ $rc -eq 0 ]; then
    echo "== $name: ok, $took$(sed -n 's/^\(100% tests passed.*\)/: \1/p' "$logs/$name.log")"
  else
    echo "== $name: FAILED, $took"
    touch "$logs/$name.failed"
    return 1
  fi
}

# Warnings are errors here, and the code must also build cleanly with clang.
# The package's test is the step of its own below.
normal() {
  step build env MRDN_BUILD_JOBS=$build_jobs bash scripts/build.sh build -DMRDN_WERROR=ON &&
    step tests ctest --test-dir build -j"$jobs" --output-on-failure -E '^debian_package_builds_clean$'
}
# The sanitizers see the same faults without optimisation, and the build
# takes a third of the processor time; the other two builds are optimised.
sanitized() {
  step build-asan env MRDN_BUILD_JOBS=$build_jobs bash scripts/build.sh build-asan \
      -DMRDN_SANITIZE=ON -DMRDN_BENCH=OFF -DMRDN_WERROR=ON -DCMAKE_BUILD_TYPE=Debug &&
    step tests-asan env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
      ctest --test-dir build-asan -j"$jobs" --output-on-failure
}
with_clang() {
  step build-clang env CXX=clang++ MRDN_BUILD_JOBS=$build_jobs bash scripts/build.sh build-clang \
      -DMRDN_WERROR=ON
}
# The test debian_package_builds_clean, run as the normal build's ctest
# would run it.
packaged() {
  step package bash scripts/package.sh "$PWD/build/package_scratch/deb"
}

normal & a=$!
sanitized & b=$!
with_clang & c=$!
packaged & d=$!
status=0
for p in $a $b $c $d; do wait "$p" || status=1; done
for f in "$logs"/*.failed; do
  [ -e "$f" ] || continue
  name=$(basename "$f" .failed)
  echo "== log of $name (without the build's progress lines):"
  grep -v '^\[[0-9]*/[0-9]*\] ' "$logs/$name.log" || true
done
exit $status

#!/usr/bin/env bash
# Set-up, then a normal, a sanitizer and a clang build; every test of the
# first two runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
# Warnings are errors here, and the code must also build cleanly with clang.
bash scripts/build.sh build -DMRDN_WERROR=ON
bash scripts/build.sh build-asan -DMRDN_SANITIZE=ON -DMRDN_BENCH=OFF -DMRDN_WERROR=ON
CXX=clang++ bash scripts/build.sh build-clang -DMRDN_WERROR=ON
jobs=$(nproc)
status=0
echo "== tests: normal build"
ctest --test-dir build -j"$jobs" --output-on-failure || status=1
echo "== tests: AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure || status=1
exit $status

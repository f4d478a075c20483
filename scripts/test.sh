#!/usr/bin/env bash
# Set-up, then a normal and a sanitizer build; every test of both runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh test
bash scripts/build.sh build
bash scripts/build.sh build-asan -DMRDN_SANITIZE=ON -DMRDN_BENCH=OFF
jobs=$(nproc)
status=0
echo "== tests: normal build"
ctest --test-dir build -j"$jobs" --output-on-failure || status=1
echo "== tests: AddressSanitizer + UndefinedBehaviorSanitizer build"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp \
  ctest --test-dir build-asan -j"$jobs" --output-on-failure || status=1
exit $status

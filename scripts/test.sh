#!/usr/bin/env bash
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

# step NAME COMMAND...: runs COMMAND into NAME.log; NAME.failed marks a failure.
step() {
  local name=$1 t0=$SECONDS
  shift
  if "$@" >"$logs/$name.log" 2>&1; then
    echo "== $name: ok, $((SECONDS - t0)) s$(sed -n 's/^\(100% tests passed.*\)/: \1/p' "$logs/$name.log")"
  else
    echo "== $name: FAILED, $((SECONDS - t0)) s"
    touch "$logs/$name.failed"
    return 1
  fi
}

# Warnings are errors here, and the code must also build cleanly with clang.
normal() {
  step build bash scripts/build.sh build -DMRDN_WERROR=ON &&
    step tests ctest --test-dir build -j"$jobs" --output-on-failure
}
sanitized() {
  step build-asan bash scripts/build.sh build-asan -DMRDN_SANITIZE=ON -DMRDN_BENCH=OFF \
      -DMRDN_WERROR=ON &&
    step tests-asan env ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      LSAN_OPTIONS=suppressions="$PWD/scripts/lsan.supp" \
      ctest --test-dir build-asan -j"$jobs" --output-on-failure
}
with_clang() {
  step build-clang env CXX=clang++ bash scripts/build.sh build-clang -DMRDN_WERROR=ON
}

normal & a=$!
sanitized & b=$!
with_clang & c=$!
status=0
for p in $a $b $c; do wait "$p" || status=1; done
for f in "$logs"/*.failed; do
  [ -e "$f" ] || continue
  name=$(basename "$f" .failed)
  echo "== log of $name:"
  cat "$logs/$name.log"
done
exit $status

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# fuzz/run.sh [SECONDS] [TARGET...]: builds the libFuzzer binaries (clang, with
# the sanitizers) into build-fuzz and runs each target for SECONDS (20)
# over a copy of its seed corpus, the targets side by side (as many at once
# as there are processors, and a quarter more). A crash fails the run and
# prints the input that caused it (as hex), kept under build-fuzz/crashes/.
# fuzz/run.sh build [TARGET...]: only builds them. MRDN_BUILD_JOBS: compile
# jobs at once (default: one a processor).
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=0
if [ "${1:-}" = build ]; then
  build_only=1
  shift
fi
seconds=20
if [ $build_only -eq 0 ] && [ $# -gt 0 ]; then
  seconds=$1
  shift
fi
CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DMRDN_FUZZ=ON -DMRDN_SANITIZE=ON \
  -DMRDN_BENCH=OFF >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
cmake --build build-fuzz -j"${MRDN_BUILD_JOBS:-$(nproc)}" --target "${targets[@]/#/fuzz_}"
[ $build_only -eq 0 ] || exit 0
work=build-fuzz/fuzz-run
crashes=$PWD/build-fuzz/crashes
rm -rf "$work"
mkdir -p "$work" "$crashes"

# One target: its log in $work/T.log, and $work/T.failed if it crashed.
fuzz_one() {
  local t=$1
  if ! { mkdir -p "$work/$t" && cp fuzz/corpus/"$t"/* "$work/$t"/ &&
         build-fuzz/bin/fuzz_"$t" -max_total_time="$seconds" -print_final_stats=1 \
           -artifact_prefix="$crashes/$t-" "$work/$t"; } >"$work/$t.log" 2>&1; then
    touch "$work/$t.failed"
  fi
}

# A few targets more than processors still run at once: a second round
# for the last two or three would double the run for little more work.
max=$(($(nproc) * 5 / 4 + 1))
for t in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$max" ]; do wait -n || true; done
  fuzz_one "$t" &
done
wait

# The reports in the order of the targets, whatever order they ended in.
status=0
for t in "${targets[@]}"; do
  log=$work/$t.log
  if [ ! -e "$work/$t.failed" ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    echo "fuzz $t: ${runs:-?} runs, ${rate:-?}/s, no crash"
  else
    status=1
    echo "fuzz $t: FAILED"
    grep -E "ERROR|SUMMARY|#[0-9]+ 0x|Test unit written" "$log" | head -40 || true
    for c in "$crashes/$t"-*; do
      [ -e "$c" ] || continue
      echo "reproducer $c ($(stat -c %s "$c") bytes):"
      od -An -tx1 -v "$c" | head -64
      echo "replay: build-fuzz/bin/fuzz_$t $c"
    done
  fi
done
exit $status

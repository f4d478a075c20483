#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# startup_instructions.sh [VIEWER...]: the instructions the manual viewer
# and `less` (showing the manual's text) execute from exec to their first
# screen, on an 80 x 25 pseudo-terminal, counted by callgrind, and of them
# the dynamic loader's (its work before it hands over: mapping and
# relocating the libraries). Unlike the clock, the count does not move
# with the load of the machine: two runs of the same program give the
# same figure. VIEWER defaults to build/bin/MRDN_E01; give the package's
# /usr/lib/meridan/MRDN_E01 (or an unpacked one) to count that.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
command -v valgrind >/dev/null && command -v script >/dev/null ||
  { echo "startup_instructions.sh: needs valgrind and script (util-linux)" >&2; exit 1; }
[ $# -gt 0 ] || set -- "$top/build/bin/MRDN_E01"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# count NAME UNTIL CMD...: runs CMD under callgrind in a pseudo-terminal of
# its own, asks for the counts once UNTIL is on its screen, then ends it;
# the count is left in $work/total.
runs=0
count() {
  local name=$1 until=$2 dir="$work/run$((runs += 1))"
  shift 2
  mkdir -p "$dir"
  # The hand-over file of the launcher: the viewer's menus under Info.
  printf '"C:\\MERIDAN.DAT",0,0,1,2\r\n\r\n' >"$dir/\$"
  cp "$top/manual/manual_text.txt" "$dir/manual.txt"
  (cd "$dir" && TERM=xterm-256color setsid script -qfc \
     "stty rows 25 cols 80; echo \$\$ >pid; exec valgrind -q --tool=callgrind --callgrind-out-file=$dir/cg.out $*" \
     /dev/null <"$work/keep_open" >"$dir/screen" 2>&1 &)
  local i
  for ((i = 0; i < 200; i++)); do
    grep -q -- "$until" "$dir/screen" 2>/dev/null && break
    sleep 0.1
  done
  grep -q -- "$until" "$dir/screen" || { echo "$name did not show \"$until\"" >&2; exit 1; }
  sleep 1  # the rest of the first screen, then idle
  callgrind_control -d "$(cat "$dir/pid")" >/dev/null 2>&1
  for ((i = 0; i < 100; i++)); do [ -e "$dir/cg.out.1" ] && break; sleep 0.1; done
  kill -TERM "$(cat "$dir/pid")" 2>/dev/null || true
  local all loader
  all=$(callgrind_annotate "$dir/cg.out.1" | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
  loader=$(callgrind_annotate --inclusive=yes "$dir/cg.out.1" |
           awk '/rtld.c:_dl_start / && !n++ {gsub(",", "", $1); print $1}')
  printf '%-50s %10d instructions, of them the loader %9d\n' "$name" "$all" "${loader:-0}"
  echo "$all" >"$work/total"
}

# A standard input that stays open without sending a key.
mkfifo "$work/keep_open"
sleep 600 >"$work/keep_open" &
holder=$!
trap 'kill $holder 2>/dev/null; rm -rf "$work"' EXIT

count less "Preface" /usr/bin/less manual.txt
less=$(cat "$work/total")
for v in "$@"; do
  count "$v" "rint u. manual" "$(realpath "$v")"
  echo "  against less: $(awk -v a="$(cat "$work/total")" -v b="$less" 'BEGIN {printf "%.2fx", a / b}')"
done

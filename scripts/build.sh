#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# build.sh DIR [cmake options...]: configures and builds into DIR, with
# MRDN_BUILD_JOBS compile jobs at once (default: one a processor).
set -euo pipefail
dir=$1; shift
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j"${MRDN_BUILD_JOBS:-$(nproc)}"

#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, test and run.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config git
      libncurses-dev libgtest-dev libgmock-dev libbenchmark-dev
      libvterm-dev libgeographiclib-dev libhamlib-dev
      hamradio-files tmux ncurses-term)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

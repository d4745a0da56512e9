#!/usr/bin/env bash
# Installs what the build and the tests need, from Debian's packages only.
# Does nothing when everything is there already.
set -euo pipefail
packages=(build-essential cmake ninja-build g++ clang libclang-rt-14-dev libgtest-dev libgmock-dev
          libbenchmark-dev python3 python3-dbf libdbd-xbase-perl tmux
          libtelnet-dev libsodium-dev pkg-config telnet)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq || true
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" < /dev/null
fi

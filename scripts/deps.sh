#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and is missing.
# Quick and silent when everything is already there.
set -euo pipefail

pkgs=(build-essential cmake ninja-build pkg-config
      qt6-base-dev libgl-dev libgtest-dev libgmock-dev libbenchmark-dev
      libsegyio-dev fonts-dejavu-core qt6-svg-dev xvfb xauth)

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"

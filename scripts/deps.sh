#!/usr/bin/env bash
# Installs, with apt-get, whatever the build and the tests need and is missing.
# Quick and silent when everything is already there. Run as root it calls
# apt-get itself; run as another user it asks sudo for apt-get only.
set -euo pipefail

pkgs=(build-essential cmake ninja-build pkg-config
      qt6-base-dev qt6-svg-dev libgl-dev libxkbcommon-dev
      libgtest-dev libgmock-dev libbenchmark-dev libsegyio-dev
      fonts-dejavu-core xvfb xauth)

missing=()
for p in "${pkgs[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "deps.sh: installing these packages needs root, and sudo is not installed." >&2
    echo "Run the command as root, or install them as root first:" >&2
    echo "  apt-get install ${missing[*]}" >&2
    exit 1
  fi
  as_root=(sudo)
fi
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"

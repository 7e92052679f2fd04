#!/usr/bin/env bash
# Installs what is missing, builds the program (in build/) and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
if [ -x "$root/build/app/vemlor" ]; then
  exec "$root/build/app/vemlor" "$@"
fi
echo "Vemlor is built, but there is no program to start yet: the main window does not exist."

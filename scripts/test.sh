#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: in the
# optimised build and under AddressSanitizer + UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
"$root/scripts/deps.sh"

echo "== optimised build"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=Release
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

echo "== sanitizer build (address, undefined)"
"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEMLOR_SANITIZE=ON -DVEMLOR_BENCH=OFF
ctest --test-dir "$root/build-asan" --output-on-failure -j"$jobs"

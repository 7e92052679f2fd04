#!/usr/bin/env bash
# build.sh [--target NAME] DIR [cmake options...]: configures the tree in DIR
# with the given options (on every run, so that a changed option takes effect)
# and builds it: everything, or only target NAME and what it needs.
# The configure output is shown; a failed configure stops here with its errors.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=()
if [ "${1:-}" = --target ]; then
  target=(--target "$2"); shift 2
fi
dir=$1; shift
generator=()
# A folder configured before keeps its generator; a new one gets Ninja.
[ -f "$dir/CMakeCache.txt" ] || generator=(-G Ninja)
if ! cmake -S "$root" -B "$dir" "${generator[@]}" "$@"; then
  echo "build.sh: configuring $dir failed (see the messages above)" >&2
  exit 1
fi
cmake --build "$dir" --parallel "$(nproc)" "${target[@]}"

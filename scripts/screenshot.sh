#!/usr/bin/env bash
# Makes screenshot.png in the build folder: the main window with small.sgy
# open in wiggle and colour display, drawn on a virtual X display (xvfb-run)
# with a fresh settings folder, so that nothing of the user's own settings is
# read or changed.
#
#   bash scripts/screenshot.sh            # builds build/, writes build/screenshot.png
#   bash scripts/screenshot.sh DIR        # the same with an existing build folder DIR
#
# small.sgy and its neighbours are copied from the project's tests/testdata,
# or from the folder named by VEMLOR_TESTDATA.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}

data=$(realpath -m "${VEMLOR_TESTDATA:-$root/tests/testdata}")
if [ ! -f "$data/small.sgy" ]; then
  echo "screenshot.sh: $data/small.sgy is missing; name the folder of real seismic files with VEMLOR_TESTDATA=/path/to/testdata" >&2
  exit 1
fi

bash "$root/scripts/deps.sh"
if [ $# -eq 0 ]; then
  bash "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release
else
  cmake --build "$build" --target vemlor_screenshot
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data" "$work/config" "$work/runtime"
chmod 700 "$work/runtime"
cp "$data"/*.sgy "$data"/*.su "$work/data/" 2>/dev/null || cp "$data/small.sgy" "$work/data/"
chmod u+w "$work/data"/*

out="$build/screenshot.png"
XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" HOME="$work" QT_QPA_PLATFORM=xcb \
  xvfb-run -a -s "-screen 0 1600x1000x24" "$build/app/vemlor_screenshot" "$work/data" "$out"
echo "Saved $out"

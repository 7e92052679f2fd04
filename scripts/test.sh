#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: in the
# optimised build (build/) and under AddressSanitizer + UndefinedBehaviorSanitizer
# (build-asan/).
#
# The tests read real seismic files from the project's tests/testdata, or from
# the folder named by VEMLOR_TESTDATA; VEMLOR_TESTDATA=none runs everything
# else and skips those tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)

data=${VEMLOR_TESTDATA:-$root/tests/testdata}
if [ "$data" != none ]; then
  data=$(realpath -m "$data")
  if [ ! -d "$data" ]; then
    problem="the folder does not exist"
  elif [ ! -f "$data/expected.json" ]; then
    problem="it has no expected.json"
  else
    problem=
  fi
  if [ -n "$problem" ]; then
    echo "test.sh: the real test files are missing: $data ($problem)." >&2
    echo "Put the folder of real seismic files there, or name it: VEMLOR_TESTDATA=/path/to/testdata bash scripts/test.sh" >&2
    echo "To run every other test without them: VEMLOR_TESTDATA=none bash scripts/test.sh" >&2
    exit 1
  fi
fi

bash "$root/scripts/deps.sh"

run() { # run DIR cmake-options...: build DIR and run its tests
  local dir=$1; shift
  bash "$root/scripts/build.sh" "$dir" "$@" -DVEMLOR_TESTS=ON "-DVEMLOR_TESTDATA:STRING=$data"
  ctest --test-dir "$dir" --output-on-failure --no-tests=error -j"$jobs"
}

echo "== optimised build"
run "$root/build" -DCMAKE_BUILD_TYPE=Release -DVEMLOR_SANITIZE=OFF -DVEMLOR_BENCH=ON

echo "== sanitizer build (address, undefined)"
run "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEMLOR_SANITIZE=ON -DVEMLOR_BENCH=OFF

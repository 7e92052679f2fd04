#!/usr/bin/env bash
# Installs what is missing, builds the program (in build/) and starts it.
# Only the program and what it needs are built, not the tests and benchmarks
# (scripts/test.sh builds those). The build's output is shown and kept in
# build/build.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
program="$build/app/vemlor"
log="$build/build.log"
bash "$root/scripts/deps.sh"
mkdir -p "$build"
status=0
# Configured without the tests and benchmarks, so that it says nothing of
# what it does not build; scripts/test.sh configures them back in.
bash "$root/scripts/build.sh" --target vemlor "$build" -DCMAKE_BUILD_TYPE=Release -DVEMLOR_TESTS=OFF \
  -DVEMLOR_BENCH=OFF 2>&1 | tee "$log" || status=$?
if [ "$status" -ne 0 ]; then
  echo "run.sh: building $build failed (status $status), so Vemlor was not started." >&2
  # The first errors, so that the reason shows without scrolling back.
  grep -m 5 -E 'error|Error|FAILED|failed' "$log" >&2 || true
  echo "run.sh: the whole build log is $log" >&2
  exit 1
fi
if [ ! -x "$program" ]; then
  echo "run.sh: the build of $build finished but left no program $program, so Vemlor was not started." >&2
  echo "run.sh: the build log is $log" >&2
  exit 1
fi
exec "$program" "$@"

#!/usr/bin/env bash
# run.sh [SECONDS]: builds every fuzz target with clang and runs each for
# SECONDS (default 60), seeded with fuzz/seeds/ (CST files, SEG-Y files
# with extended text headers and one of revision 2 with additional trace
# headers, which mutation of the others never makes;
# fuzz/seedgen.cpp writes them) and the real files the tests read
# (tests/testdata). Crashes are left in fuzz/crashes/ and become tests.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
secs=${1:-60}
if ! command -v clang++ >/dev/null; then
  echo "clang++ is not installed: no fuzz targets built (apt-get install clang)"
  exit 0
fi
build="$root/build-fuzz"
if [ ! -f "$build/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEMLOR_FUZZ=ON -DVEMLOR_TESTS=OFF -DVEMLOR_BENCH=OFF >/dev/null
fi
targets=$(cd "$root/fuzz" && ls *_fuzz.cpp | sed 's/\.cpp$//')
cmake --build "$build" --target $targets
mkdir -p "$root/fuzz/crashes"
# Inputs are cut at the longest seed, so that every seed is read whole.
maxlen=65536
for f in "$root"/fuzz/seeds/*; do
  size=$(stat -c %s "$f")
  if [ "$size" -gt "$maxlen" ]; then maxlen=$size; fi
done
for t in $targets; do
  corpus="$root/fuzz/corpus-$t"
  mkdir -p "$corpus"
  # The seeds and the real files the tests read seed every target.
  seeds=("$root/fuzz/seeds" "$root/tests/testdata")
  echo "== $t for ${secs}s"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$build/fuzz/$t" -max_total_time="$secs" -max_len="$maxlen" -artifact_prefix="$root/fuzz/crashes/$t-" \
    "$corpus" "${seeds[@]}"
done

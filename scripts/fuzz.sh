#!/usr/bin/env bash
# Runs every fuzz harness for FUZZ_SECONDS seconds each (default 60) and
# fails on any finding. FUZZ_SECONDS=0 replays the seed corpora only.
#   scripts/fuzz.sh [build folder] [harness ...]
# New inputs go to <build>/fuzz-work/<name> (the committed corpus stays as it
# is); a crashing, leaking or too slow input is saved under
# <build>/fuzz-findings/<name>/ and should become a regression case in
# fuzz/regress/<name>/ once its fault is fixed.
set -uo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${1:-build-fuzz}
shift || true
harnesses=("$@")
[ ${#harnesses[@]} -gt 0 ] || harnesses=(wtf arg image geom)
seconds=${FUZZ_SECONDS:-60}
jobs=${JOBS:-2}

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFUZZ=ON -DWITH_OCTAVE=OFF \
    >/dev/null || exit 1
fi
cmake --build "$build" --target fuzzers -j "$jobs" || exit 1

# An input asking for far more memory than it holds, or taking more than
# 10 s, is a finding like a crash.
opts=(-rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 -close_fd_mask=3 -print_final_stats=1)
status=0
for h in "${harnesses[@]}"; do
  work="$top/$build/fuzz-work/$h" findings="$top/$build/fuzz-findings/$h"
  mkdir -p "$work" "$findings"
  if [ "$seconds" -gt 0 ]; then
    run=(-max_total_time="$seconds" "$work" "$top/fuzz/corpus/$h")
  else
    run=(-runs=0 "$top/fuzz/corpus/$h" "$top/fuzz/regress/$h")
  fi
  echo "fuzz: $h (${seconds}s)"
  log="$top/$build/fuzz-$h.log"
  "$top/$build/fuzz/fuzz_$h" "${opts[@]}" -artifact_prefix="$findings/" "${run[@]}" </dev/null >"$log" 2>&1
  rc=$?
  grep -E '^stat::number_of_executed_units|^#[0-9]+ +DONE' "$log" | sed 's/^/  /'
  if [ $rc -ne 0 ]; then
    echo "fuzz: $h FAILED (exit $rc); the report and the input:" >&2
    grep -A30 -E '^==[0-9]+==ERROR|^fuzz: |SUMMARY|Test unit written' "$log" | head -60 >&2
    status=1
  fi
done
exit $status

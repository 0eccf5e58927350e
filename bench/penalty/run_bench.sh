#!/usr/bin/env bash
# Penalty differences on a 256 x 256 x 64 image (median and minimum of 9 runs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="${BUILD_DIR:-$top/build}"
cmake --build "$build" --target bench_regdiff >/dev/null
"$build/bench/bench_regdiff" 9

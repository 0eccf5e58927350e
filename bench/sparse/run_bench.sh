#!/usr/bin/env bash
# Sparse-matrix library: index-range check (beside one forward projection), file read, transposition
# (minimum and median of 7 runs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="${BUILD_DIR:-$top/build}"
cmake --build "$build" --target bench_sparse >/dev/null
"$build/bench/bench_sparse" 7

#!/usr/bin/env bash
# Foundation services: tracked allocation, pool start and join, argument lookup
# (minimum and median of 7 runs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="${BUILD_DIR:-$top/build}"
cmake --build "$build" --target bench_foundation >/dev/null
"$build/bench/bench_foundation" 7

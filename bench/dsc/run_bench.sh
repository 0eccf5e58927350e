#!/usr/bin/env bash
# On-the-fly projection against the stored matrix (models 2 and 9).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="${BUILD_DIR:-$top/build}"
cmake --build "$build" --target bench_dsc >/dev/null
"$build/bench/bench_dsc" 2 9
"$build/bench/bench_dsc" 9 9

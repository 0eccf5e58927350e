#!/usr/bin/env bash
# Image-file readers: one AVS volume of big-endian floats read into float,
# double and crunched bytes, beside a plain fread (minimum and median of 7 runs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="${BUILD_DIR:-$top/build}"
cmake --build "$build" --target bench_io_image >/dev/null
"$build/bench/bench_io_image" 7

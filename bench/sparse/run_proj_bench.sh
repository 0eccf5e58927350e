#!/usr/bin/env bash
# Projection drivers against the interpreter's sparse products and the
# streaming bandwidth (minimum and median of 15 runs).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="${BUILD_DIR:-$top/build}"
cmake --build "$build" --target bench_proj >/dev/null
"$build/bench/bench_proj" "${1:-15}" octave-cli "$here"

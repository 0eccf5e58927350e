#!/usr/bin/env bash
# The handle commands against Octave's sparse products (minimum and median
# of 15 runs by default). Uses the plug-in of $BUILD_DIR (default build/).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="${BUILD_DIR:-$top/build}"
cmake --build "$build" --target sysmatop_mex >/dev/null
octave-cli --norc --no-history -q --eval "addpath('$build/mex'); addpath('$here'); vlm_bench(${1:-15})"

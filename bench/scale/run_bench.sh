#!/usr/bin/env bash
# A 64-slice stack reconstructed by irbatch: the serial loop against 1 and 2
# local worker processes, slices per second, in one Octave run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="${BUILD_DIR:-$top/build}"
bash "$top/scripts/setup.sh" octave-parallel
cmake --build "$build" --target sysmatop_mex >/dev/null
octave-cli --norc --no-history -q --eval "addpath('$build/mex'); addpath('$here'); batch_bench(${1:-3})"

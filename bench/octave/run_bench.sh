#!/usr/bin/env bash
# Our handle commands beside the interpreter's own sparse operations on the
# same matrix, in one Octave run (minimum of 9 repeats by default).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="${BUILD_DIR:-$top/build}"
cmake --build "$build" --target sysmatop_mex >/dev/null
# the NUFFT and CG rows need the interpolation and penalty plug-ins and bart
cmake --build "$build" --target lut2d_forw_mex lut2d_adj_mex penaltydiff_mex >/dev/null
bash "$top/scripts/setup.sh" bart
octave-cli --norc --no-history -q --eval "addpath('$build/mex'); addpath('$here'); side_by_side(${1:-9})"

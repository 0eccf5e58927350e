#!/usr/bin/env bash
# irfbp beside scikit-image's iradon on the modified Shepp-Logan phantom
# (installs python3-skimage when missing); argument: repeats (default 9).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="${BUILD_DIR:-$top/build}"
cmake --build "$build" --target sysmatop_mex >/dev/null
bash "$top/scripts/setup.sh" python3-skimage
octave-cli --norc --no-history -q --eval "addpath('$build/mex'); addpath('$here'); addpath('$top/demo'); fbp_bench(${1:-9})"

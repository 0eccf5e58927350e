#!/usr/bin/env bash
# lagadd1 forward and back (median and minimum of 9 calls).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
mex="${MEX_DIR:-$top/build/mex}"
octave-cli --norc --no-history -q --eval "addpath('$mex'); addpath('$here'); lagadd1_bench(9)"

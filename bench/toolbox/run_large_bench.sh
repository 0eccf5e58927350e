#!/usr/bin/env bash
# A large stored operator through the toolbox: seconds and peak memory of
# generation, save, load and nnz/display, each step in its own octave-cli
# under /usr/bin/time (peak = the whole process, generation included where
# the step needs a generated matrix). Default: model 2, 512 x 512 image,
# 730 bins x 360 angles, tiny 0.01 (163 M weights, a 1.3 GB buffer); set
# BENCH_NX to scale the image and sinogram down (e.g. BENCH_NX=128).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
mex="${MEX_DIR:-$top/build/mex}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
for step in gen save load nnz; do
  /usr/bin/time -f "$step: process peak %M kB, wall %e s" \
    octave-cli --norc --no-history -q --eval "addpath('$mex'); addpath('$here'); large_operator_bench('$step', '$dir/G.wtf')" \
    2>&1 | grep -av '^WARN\|^Note\|^error: ignoring'
done

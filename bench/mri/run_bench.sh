#!/usr/bin/env bash
# exactexp: the core against the plain loop (C++), then the plug-in against
# the interpreter's one-liner exp(-(v.'*u))*x in the same Octave run.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="${BUILD_DIR:-$top/build}"
cmake --build "$build" --target bench_exactexp >/dev/null
"$build/bench/bench_exactexp"
OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 octave-cli --norc --no-history -q \
  --eval "addpath('$build/mex'); addpath('$here'); exactexp_bench(7)"

# The non-uniform FFT and conjugate gradients (irnufft2, ircg) beside the
# peer `bart` (Debian package bart, installed when missing) on the same
# trajectory and data, with 1 and then 2 threads on both sides.
bash "$top/scripts/setup.sh" bart
cmake --build "$build" --target lut2d_forw_mex lut2d_adj_mex penaltydiff_mex >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for t in 1 2; do
  octave-cli --norc --no-history -q \
    --eval "addpath('$build/mex'); addpath('$here'); mri_bart_bench(${1:-7}, $t, '$work');"
done

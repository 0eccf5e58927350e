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

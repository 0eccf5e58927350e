#!/usr/bin/env bash
# Matrix generation: model 9 and model 2, 256 x 256 pixels, 256 bins x 180
# angles, column and row grouping (minimum and median of 3 runs); then, when
# the interpreter is present, its sparse(i, j, v) on the model-9 triplets
# (and "vlm:gensys" once the plug-in has it).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="${BUILD_DIR:-$top/build}"
cmake --build "$build" --target bench_gensys >/dev/null
"$build/bench/bench_gensys" 3 2>/dev/null
if command -v octave-cli >/dev/null; then
  octave-cli --norc --no-history -q --eval "addpath('$build/mex'); addpath('$here'); gensys_bench(3)"
fi

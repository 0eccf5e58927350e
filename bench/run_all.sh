#!/usr/bin/env bash
# Runs every benchmark script found under bench/ (bench/<subsystem>/run*bench.sh).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for s in "$here"/*/run*bench.sh; do
  echo "== $s"
  bash "$s"
done
# The reconstruction functions: time outside their projections, error per iteration.
echo "== $here/octave/recon_overhead.m"
top=$(cd "$here/.." && pwd)
cmake --build "${BUILD_DIR:-$top/build}" --target sysmatop_mex penaltydiff_mex >/dev/null &&
  octave-cli --norc --no-history -q --eval "addpath('${BUILD_DIR:-$top/build}/mex'); addpath('$here/octave'); recon_overhead(3)"

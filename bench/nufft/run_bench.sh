#!/usr/bin/env bash
# The table interpolation alone (bench_nufft), then the 2-D non-uniform FFT
# of a 256 x 256 image at 103,168 radial points:
# our fft2 + lut2d_forw / lut2d_adj + ifft2 in Octave, against the command-line
# reconstruction toolbox's `bart nufft` (Debian package bart, one thread).
# bart's time per transform is taken from batches of 1 and 9 images, so that
# process start-up and planning cancel: (t9 - t1) / 8. Minimum of 5 runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
build="${BUILD_DIR:-$top/build}"
# The interpolation alone: the previous single-threaded kernels beside the
# threaded ones (1 and 2 threads), in turn, in one run.
cmake --build "$build" --target bench_nufft >/dev/null
"$build/bench/bench_nufft" 21
bash "$top/scripts/setup.sh" bart
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
export OMP_NUM_THREADS=1
bart traj -r -x 256 -y 403 traj >/dev/null
bart phantom -x 256 img >/dev/null
bart repmat 3 9 img img9
bart nufft traj img ksp >/dev/null 2>&1
bart repmat 3 9 ksp ksp9

best() {  # minimum wall time in seconds of 5 runs of the command
  local b=""
  for _ in 1 2 3 4 5; do
    local s e
    s=$(date +%s.%N); "$@" >/dev/null 2>&1; e=$(date +%s.%N)
    b=$(echo "$e - $s" | bc -l | awk -v b="$b" '{ if (b == "" || $1 < b) print $1; else print b }')
  done
  echo "$b"
}
f1=$(best bart nufft traj img k1); f9=$(best bart nufft traj img9 k9)
a1=$(best bart nufft -a traj ksp i1); a9=$(best bart nufft -a traj ksp9 i9)
bf=$(echo "($f9 - $f1) / 8 * 1000" | bc -l)
ba=$(echo "($a9 - $a1) / 8 * 1000" | bc -l)
printf 'bart nufft (1 thread, per transform, start-up subtracted): forward %.1f ms, adjoint %.1f ms\n' "$bf" "$ba"

out=$(octave-cli --norc --no-history -q --eval "addpath('$build/mex'); addpath('$here'); lut2d_bench(15)")
echo "$out"
of=$(echo "$out" | awk '/^forward/ { print $NF }')
oa=$(echo "$out" | awk '/^adjoint/ { print $NF }')
printf 'ratio ours/bart (minimum times): forward %.2f, adjoint %.2f\n' \
  "$(echo "$of / $bf" | bc -l)" "$(echo "$oa / $ba" | bc -l)"

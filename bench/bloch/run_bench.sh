#!/usr/bin/env bash
# spspsim on a 64 x 64 grid of frequencies and z positions, 2 shots of 1000
# steps (8.2 million Bloch steps). Prints the minimum and median wall time of
# 5 runs and the time per step.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
bin="${SPSPSIM:-$top/build/bin/spspsim}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Waveforms: a sinc-like RF pulse with a phase ramp and an oscillating z gradient.
python3 - "$work" <<'PY'
import math, struct, sys
d = sys.argv[1]; n = 2000
def put(name, v):
    with open(f"{d}/pulse.1000.10.5.2.1.{name}", "wb") as f:
        f.write(struct.pack(f"{len(v)}h", *v))
rf = [int(20000 * math.sin(0.02 * (i % 1000 - 500) + 1e-9) / (0.02 * (i % 1000 - 500) + 1e-9)) for i in range(n)]
put("mag", rf); put("ph", [int(32767 * ((i * 37) % 200 - 100) / 100) for i in range(n)])
put("gz", [int(30000 * math.sin(0.05 * i)) for i in range(n)])
put("gx", [0] * n); put("gy", [0] * n)
PY
times=()
for _ in 1 2 3 4 5; do
  s=$(date +%s.%N)
  "$bin" "$work/pulse" "$work/out" 90 64 64 4 1000 2000 10 5 2 1 1 1000 4 4e-6 >/dev/null
  e=$(date +%s.%N)
  times+=("$(echo "$e - $s" | bc -l)")
done
printf '%s\n' "${times[@]}" | sort -g | awk -v steps=$((64 * 64 * 2 * 1000)) '
  { t[NR] = $1 }
  END { printf "spspsim 64x64 grid, 2 shots x 1000 steps: min %.3f s, median %.3f s, %.1f ns per step\n", t[1], t[3], 1e9 * t[1] / steps }'

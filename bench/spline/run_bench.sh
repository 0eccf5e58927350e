#!/usr/bin/env bash
# splcoef0 on 2-D and 3-D single images, every degree (median and minimum of 9 calls).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
mex="${MEX_DIR:-$top/build/mex}"
octave-cli --norc --no-history -q --eval "addpath('$mex'); addpath('$here'); splcoef0_bench(9)"

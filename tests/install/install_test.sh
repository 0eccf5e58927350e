#!/usr/bin/env bash
# `make install` into a scratch DESTDIR, then use what was installed: the
# plug-ins and their help from the installed folder in octave-cli, the
# installed simulator (the same bytes as the built one), and a program
# compiled against the installed header and library.
#   install_test.sh <repository> <build folder>
set -euo pipefail
root=$1
build=$2
source "$root/tests/install/common.sh"

prefix=/opt/irplug-install-test
make -s -C "$root" install BUILD="$build" PREFIX="$prefix" DESTDIR="$tmp/dest" > "$tmp/install.log" ||
  { cat "$tmp/install.log"; fail "make install"; }
[ ! -e "$prefix" ] || fail "installed outside DESTDIR: $prefix"
inst=$tmp/dest$prefix
share=$inst/share/irplug

# Every listed plug-in with its help, every toolbox function, the program,
# the library and its header.
want=(bin/spspsim lib/libregdiff.a include/regdiff.h)
for p in $(awk '!/^#/ && NF { print $1 }' "$root/pkg/plugins.txt"); do
  want+=("share/irplug/$p.mex" "share/irplug/$p.m")
done
for f in "$root"/toolbox/*.m "$root"/toolbox/private/*.m; do
  if [ -e "$f" ]; then want+=("share/irplug/${f#"$root"/toolbox/}"); fi
done
for f in "${want[@]}"; do
  [ -f "$inst/$f" ] || fail "not installed: $f"
done

reference_results
check_results "addpath ('$share'); check_installed ('$root', '$share')" "the installed plug-ins"

# The simulator on a short pulse: the installed program writes what the
# built one writes.
for run in built installed; do
  mkdir "$tmp/$run"
  for w in gx gy gz mag ph; do
    printf '\x00\x30\x00\x10\x00\xd0\x00\x08\x00\x30\x00\x10\x00\xd0\x00\x08' > "$tmp/$run/in.8.5.2.1.1.$w"
  done
done
args=(90 1 1 0 8 0 5 2 1 1 1.5 8 4 4e-6)
(cd "$tmp/built" && "$build/bin/spspsim" in res "${args[@]}" > out.txt) || fail "built spspsim"
(cd "$tmp/installed" && "$inst/bin/spspsim" in res "${args[@]}" > out.txt) || fail "installed spspsim"
cmp "$tmp/built/res.1.1.1.dat" "$tmp/installed/res.1.1.1.dat" || fail "spspsim results differ"

# A C++ program against the installed header and library: the transpose of
# the first differences is their adjoint.
cat > "$tmp/prog.cpp" <<'CPP'
#include <regdiff.h>
#include <cmath>
#include <cstdio>
int main() {
  const int N = 6, K = 2, offsets[K] = {1, 2};
  float x[N] = {1, 2, 4, 8, 3, -1}, y[N * K], d[N * K], xb[N];
  for (int i = 0; i < N * K; ++i) y[i] = float(i % 5) - 1.5f;
  if (!penalty_diff_forw(d, x, N, offsets, K, 1, 1, 1) || !penalty_diff_back(xb, y, N, offsets, K, 1, 1, 1))
    return 1;
  double dy = 0, xx = 0;
  for (int i = 0; i < N * K; ++i) dy += double(d[i]) * y[i];
  for (int i = 0; i < N; ++i) xx += double(x[i]) * xb[i];
  std::printf("<Cx,y> = %g, <x,C'y> = %g\n", dy, xx);
  return std::fabs(dy - xx) < 1e-9 && d[1] == 1 && d[N + 2] == 3 ? 0 : 1;
}
CPP
c++ -std=c++17 -I"$inst/include" "$tmp/prog.cpp" -L"$inst/lib" -lregdiff -o "$tmp/prog" || fail "linking the installed library"
"$tmp/prog" || fail "program against the installed library"
echo "make install: all checks passed"

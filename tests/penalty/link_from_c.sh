#!/bin/sh
# Compiles, links and runs C callers of the penalty library with the C
# compiler, the library and the maths library alone (no C++ runtime): the
# caller in this folder and every ```c block of README.md, each of which must
# be a complete program.
#   link_from_c.sh <cc> <source dir> <library dir> <scratch dir> [flags...]
set -eu
cc=$1 src=$2 lib=$3 work=$4
shift 4
flags="$*"
rm -rf "$work" && mkdir -p "$work"

build_and_run() {
  echo "== $2"
  # shellcheck disable=SC2086
  "$cc" -std=c99 -Wall -Werror $flags -I"$src" -I"$src/penalty" "$1" -L"$lib" -lregdiff -lm -o "$work/caller"
  "$work/caller" || { echo "$2: exit status $?"; exit 1; }
}

build_and_run "$src/tests/penalty/regdiff_from_c.c" "tests/penalty/regdiff_from_c.c"

awk -v dir="$work" '
  /^```c[ \t]*$/ { n++; file = sprintf("%s/readme_%02d.c", dir, n); printf "" > file; inside = 1; next }
  /^```/ && inside { inside = 0; close(file); next }
  inside { print >> file }
' "$src/README.md"
n=0
for f in "$work"/readme_*.c; do
  [ -e "$f" ] || continue
  n=$((n + 1))
  build_and_run "$f" "README.md C block $n"
done
echo "$n README C block(s) built and run"

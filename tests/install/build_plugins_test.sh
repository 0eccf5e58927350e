#!/usr/bin/env bash
# build_plugins.m in octave-cli compiles every plug-in into a scratch
# folder; from there each family gives the same numbers as the plug-ins
# built by CMake, and every plug-in has its help text.
#   build_plugins_test.sh <repository> <build folder>
set -euo pipefail
root=$1
build=$2
source "$root/tests/install/common.sh"

out=$tmp/matlab
start=$(date +%s)
octave "addpath ('$root'); build_plugins ('$out');" > "$tmp/build.log" 2>&1 || { cat "$tmp/build.log"; fail "build_plugins"; }
echo "build_plugins: $(( $(date +%s) - start )) s"
reference_results
check_results "addpath ('$out'); check_installed ('$root', '$out')" "the plug-ins of build_plugins.m"
echo "build_plugins.m: all checks passed"

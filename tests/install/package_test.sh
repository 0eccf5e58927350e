#!/usr/bin/env bash
# make package, then the package's life in a scratch prefix: pkg install
# (which compiles the plug-ins from the package's sources), pkg load in a
# fresh octave-cli (every plug-in and toolbox function with its help, the
# same numbers as the plug-ins built by CMake, a small OS-EM
# reconstruction), pkg uninstall. HOME and the package lists point into the
# scratch folder, so the user's own packages are never read or changed.
#   package_test.sh <repository> <build folder> <version>
set -euo pipefail
root=$1
build=$2
version=$3
source "$root/tests/install/common.sh"

make -s -C "$root" package BUILD="$build" > "$tmp/package.log" || { cat "$tmp/package.log"; fail "make package"; }
tarball=$build/irplug-$version.tar.gz
cp "$tarball" "$tmp/"
tarball=$tmp/irplug-$version.tar.gz
tar tzf "$tarball" > "$tmp/contents"
for f in DESCRIPTION INDEX COPYING pre_install.m src/Makefile src/plugins.txt; do
  grep -qx "irplug-$version/$f" "$tmp/contents" || fail "not in the package: $f"
done
if grep -E 'CMakeLists|\.cmake$|gtest|/tests/' "$tmp/contents"; then fail "build files or tests in the package"; fi

export HOME=$tmp/home
mkdir "$HOME"
lists="pkg prefix '$tmp/pkg' '$tmp/pkg-arch'; pkg local_list '$tmp/local_list'; pkg global_list '$tmp/global_list';"
start=$(date +%s)
octave "$lists pkg install -local '$tarball';" > "$tmp/install.log" 2>&1 || { cat "$tmp/install.log"; fail "pkg install"; }
echo "pkg install: $(( $(date +%s) - start )) s"
grep -q "this takes a few minutes" "$tmp/install.log" || { cat "$tmp/install.log"; fail "pkg install did not say that it compiles"; }

reference_results
check_results "$lists pkg load irplug; check_installed ('$root', '$tmp/pkg')" "the package's plug-ins"

octave "$lists pkg uninstall -local irplug; assert (isempty (pkg ('list')));" || fail "pkg uninstall"
if ls -d "$tmp"/pkg/irplug* "$tmp"/pkg-arch/irplug* 2>/dev/null; then fail "left after pkg uninstall"; fi
echo "Octave package: all checks passed"

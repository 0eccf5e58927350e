# Shared by the installation tests (sourced): a scratch folder removed at
# exit, fail, and octave-cli with the test helpers on its path.
#   root, build  the repository and the build folder (set by the caller)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# octave <code>: runs code in a fresh octave-cli.
octave() {
  octave-cli --norc --no-history --no-window-system -q --eval \
    "addpath ('$root/tests/octave'); addpath ('$root/tests/install'); $1"
}

# reference_results: the results of the plug-ins built by CMake, which
# check_results compares with those of the plug-ins first on the path.
reference_results() {
  octave "addpath ('$build/mex'); plugin_calls ('$tmp/reference.bin');" > /dev/null 2>&1 ||
    fail "the plug-ins of $build/mex"
}
check_results() {
  RESULTS=$tmp/reference.bin octave "$1; plugin_calls ();" 2>"$tmp/stderr" || { cat "$tmp/stderr"; fail "$2"; }
}

#!/usr/bin/env bash
# Runs every benchmark script found under bench/ (bench/<subsystem>/run*bench.sh).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for s in "$here"/*/run*bench.sh; do
  echo "== $s"
  bash "$s"
done

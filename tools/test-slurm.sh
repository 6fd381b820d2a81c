#!/usr/bin/env bash
# Runs the end-to-end tests of the grid actions on a one-node Slurm cluster
# that it starts on this machine and stops afterwards (tools/slurm-cluster.sh),
# in a build that tools/test.sh has made; a cluster that the script runs
# already is used and left running. The tests that stop the controller or
# take the node down run alone, after the others.
# Usage: tools/test-slurm.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-asan}
bash "$top/tools/install-slurm-deps.sh"
cluster=$top/tools/slurm-cluster.sh
if ! bash "$cluster" status >/dev/null; then
  bash "$cluster" start
  trap 'bash "$cluster" stop' EXIT
fi
eval "export $(bash "$cluster" env)"
export ZELJIXO_SLURM_CLUSTER=$cluster
# The sanitizer build's leak check would fail the program for libslurm's own leaks.
export LSAN_OPTIONS=suppressions=$top/tools/slurm-lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -L slurm -E 'SlurmClusterFault'
ctest --test-dir "$build" --output-on-failure -L slurm -R 'SlurmClusterFault'

#!/usr/bin/env bash
# Builds everything with the address and undefined-behaviour sanitizers and
# runs the whole test suite but the Slurm part (label slurm), which needs a
# cluster: tools/test-slurm.sh runs that. Usage: tools/test.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-asan}
bash "$top/tools/install-deps.sh"
cmake -S "$top" -B "$build" -DZELJIXO_SANITIZE=ON -DZELJIXO_WERROR=ON -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)" -LE slurm

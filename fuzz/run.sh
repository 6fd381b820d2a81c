#!/usr/bin/env bash
# Builds a fuzz target with clang and runs it for a bounded time.
#
#   fuzz/run.sh TARGET SECONDS        e.g. fuzz/run.sh format_fuzz 60
#
# The build goes to build-fuzz/ (or $ZELJIXO_FUZZ_BUILD). The corpus grows in
# <build>/corpus/TARGET, seeded from fuzz/corpus/TARGET when that exists, with
# fuzz/TARGET.dict as the dictionary when that exists. An input that crashes,
# overruns or breaks a check is written to <build>/artifacts/TARGET/ and the
# script exits non-zero; turn it into a unit test.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 TARGET SECONDS" >&2
  exit 2
fi
target=$1
seconds=$2

root=$(cd "$(dirname "$0")/.." && pwd)
build=${ZELJIXO_FUZZ_BUILD:-$root/build-fuzz}

cmake -S "$root" -B "$build" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DZELJIXO_FUZZ=ON -DZELJIXO_TESTS=OFF -DZELJIXO_BENCH=OFF >/dev/null
cmake --build "$build" --target "$target" -j "$(nproc)"

corpus=$build/corpus/$target
artifacts=$build/artifacts/$target
mkdir -p "$corpus" "$artifacts"
args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
      -artifact_prefix="$artifacts/")
[[ -f $root/fuzz/$target.dict ]] && args+=(-dict="$root/fuzz/$target.dict")
seeds=()
[[ -d $root/fuzz/corpus/$target ]] && seeds+=("$root/fuzz/corpus/$target")

"$build/fuzz/$target" "${args[@]}" "$corpus" "${seeds[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# The README lists them with what each is for; keep the two in step.
set -euo pipefail
packages=(
  cmake make g++ python3          # the build and its generators
  libexpat1-dev                   # the kernel reads logging configurations with expat
  unicode-data                    # the case table is checked against it
  libgtest-dev libgmock-dev       # the tests
  libbenchmark-dev                # the benchmarks
  clang libclang-rt-dev           # the fuzz targets: clang and its fuzzer runtime
)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  # Without recommends: what a package needs beyond its dependencies is listed
  # here by name (the fuzzer runtime is only a recommendation of clang).
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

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
  openssh-client                  # scp, the one stage command that the local grid runs
  tmux procps                     # the password prompt's terminal tests; pkill for the tests
)
# Without recommends: what a package needs beyond its dependencies is listed
# here by name (the fuzzer runtime is only a recommendation of clang).
bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"

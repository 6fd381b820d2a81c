#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
packages=(cmake make g++ python3 libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev unicode-data clang tmux procps)
bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"

#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
set -euo pipefail
# openssh-client: scp, the one stage command that the local grid runs (for
# the others, and without it, the node runner copies the files itself).
# tmux: the terminal of the password prompt's tests; procps: pkill for the tests.
packages=(cmake make g++ python3 libgtest-dev libgmock-dev libbenchmark-dev libexpat1-dev unicode-data clang
          openssh-client tmux procps)
bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"

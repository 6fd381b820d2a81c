#!/usr/bin/env bash
# Installs the Debian packages that the Windows build and its tests under wine
# need, when missing: the MinGW-w64 cross compiler (POSIX threads, for
# std::thread and std::mutex), wine to run the result, Xvfb for the test that
# shows a message box, and GoogleTest's sources to build it for Windows.
set -euo pipefail
packages=(cmake make python3 g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 xvfb xauth googletest)
bash "$(dirname "$0")/install-packages.sh" "${packages[@]}"

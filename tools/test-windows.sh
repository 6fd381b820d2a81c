#!/usr/bin/env bash
# Cross-builds the Windows tree with MinGW-w64 and runs its suite under wine:
# the unit tests of the Windows parts and the end-to-end smoke of the tree.
# Usage: tools/test-windows.sh [build-dir]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${1:-$top/build-windows}")
bash "$top/tools/install-windows-deps.sh"
cmake -S "$top" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64-x86_64.cmake" \
  -DZELJIXO_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build" -j"$(nproc)"

# One wine prefix per build directory (wine wants its path absolute), made
# once: its first start takes a few seconds, later ones well under one.
export WINEPREFIX=$build/wine-prefix
export WINEDEBUG=-all
unset DISPLAY
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  wineboot --init >/dev/null 2>&1
  wineserver --wait
fi
# One test at a time: the smoke waits for the prefix's wine server to end
# before its message box starts a server with a display.
ctest --test-dir "$build" --output-on-failure -j1

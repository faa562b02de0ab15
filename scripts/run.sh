#!/usr/bin/env bash
# Builds VOLMAR and starts it. Without a display it prints the drive tables
# with the text report program instead. Safe to run again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

volmar_require_packages "${volmar_build_packages[@]}"

build="$volmar_root/build/release"
cmake -S "$volmar_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DVOLMAR_BUILD_TESTS=OFF -DVOLMAR_BUILD_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Kein Bildschirm (weder DISPLAY noch WAYLAND_DISPLAY gesetzt): VOLMAR kann kein Fenster öffnen."
    echo "Die Laufwerkstabellen als Text:"
    echo
    exec "$build/bin/volmar-report"
fi
exec "$build/bin/volmar" "$@"

#!/usr/bin/env bash
# Builds VOLMAR with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test. Safe to run again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

volmar_require_packages "${volmar_build_packages[@]}" "${volmar_test_packages[@]}"

build="$volmar_root/build/test"
cmake -S "$volmar_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOLMAR_SANITIZE=ON \
    -DVOLMAR_BUILD_TESTS=ON -DVOLMAR_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"

cd "$build"
ctest --output-on-failure -j "$(nproc)" "$@"

#!/usr/bin/env bash
# Builds VOLMAR with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test; then builds the tree library and its tests a second time with
# ThreadSanitizer (build/tsan) and runs those, so that a data race between
# the read-ahead's threads fails too. Safe to run again.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

volmar_require_packages "${volmar_build_packages[@]}" "${volmar_test_packages[@]}"

build="$volmar_root/build/test"
cmake -S "$volmar_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOLMAR_SANITIZE=ON \
    -DVOLMAR_BUILD_TESTS=ON -DVOLMAR_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"

(cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@")

# The tests that run threads, under ThreadSanitizer: the tree's, and the
# drive machine's, whose survey runs the threads of the helper volmar-ask
# (built with ThreadSanitizer too). A test may start a helper program (mkfs,
# mount), which is harmless after a fork.
tsan="$volmar_root/build/tsan"
tsan_tests=(test_scanner test_selection_pass test_read_ahead test_mount_identity test_drive_machine test_hard_storage)
cmake -S "$volmar_root" -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DVOLMAR_SANITIZE=OFF -DVOLMAR_BUILD_TESTS=ON -DVOLMAR_BUILD_BENCH=OFF
cmake --build "$tsan" -j "$(nproc)" --target "${tsan_tests[@]}"
tsan_pattern="^($(IFS='|'; echo "${tsan_tests[*]}"))\$"
(cd "$tsan" && TSAN_OPTIONS="halt_on_error=1:die_after_fork=0:second_deadlock_stack=1:suppressions=$volmar_root/tests/tsan.supp" \
    ctest --output-on-failure -j "$(nproc)" -R "$tsan_pattern")

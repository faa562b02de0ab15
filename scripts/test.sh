#!/usr/bin/env bash
# Builds VOLMAR with AddressSanitizer and UndefinedBehaviorSanitizer and runs
# every test; then builds the tree library and its tests a second time with
# ThreadSanitizer (build/tsan) and runs those, so that a data race between
# the read-ahead's threads fails too. Between the two the saved-scan reader
# is fuzzed for a bounded time (VOLMAR_FUZZ_SECONDS, 60 unless set). Safe to
# run again. A compile with clang's thread-safety analysis checks the locks
# of the read-ahead.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

volmar_require_packages "${volmar_build_packages[@]}" "${volmar_test_packages[@]}"

build="$volmar_root/build/test"
cmake -S "$volmar_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVOLMAR_SANITIZE=ON \
    -DVOLMAR_BUILD_TESTS=ON -DVOLMAR_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"

# The browser test of the treemap page drives Debian's chromium through
# playwright-core from npm, which brings no browser of its own; without the
# registry the test skips and says so.
# Node.js comes from Debian where the machine has none of its own (a
# machine whose Node.js came from elsewhere keeps it: Debian's npm would
# conflict with it).
if ! command -v npm >/dev/null; then
    volmar_require_packages nodejs npm
fi
if [ ! -d "$build/node/node_modules/playwright-core" ]; then
    npm install --prefix "$build/node" --no-audit --no-fund playwright-core || \
        echo "playwright-core ließ sich nicht installieren; der Browsertest wird übersprungen." >&2
fi

(cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@")

# The saved-scan reader under libFuzzer (clang), or, without clang, under the
# target's own mutation loop: a bounded run over the seeds in fuzz/seeds.
fuzz_seconds="${VOLMAR_FUZZ_SECONDS:-60}"
fuzz="$volmar_root/build/fuzz"
if command -v clang++ >/dev/null; then
    CXX=clang++ cmake -S "$volmar_root" -B "$fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
        -DVOLMAR_SANITIZE=OFF -DVOLMAR_BUILD_TESTS=OFF -DVOLMAR_BUILD_BENCH=OFF -DVOLMAR_BUILD_FUZZ=ON
    cmake --build "$fuzz" -j "$(nproc)" --target fuzz_saved_scan
    corpus="$fuzz/corpus"
    mkdir -p "$corpus"
    ASAN_OPTIONS="detect_leaks=1" "$fuzz/bin/fuzz_saved_scan" -max_total_time="$fuzz_seconds" -max_len=8192 \
        -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$fuzz/" \
        "$corpus" "$volmar_root/fuzz/seeds"
else
    cmake -S "$volmar_root" -B "$build" -DVOLMAR_BUILD_FUZZ=ON
    cmake --build "$build" -j "$(nproc)" --target fuzz_saved_scan
    "$build/bin/fuzz_saved_scan" "$fuzz_seconds" "$volmar_root"/fuzz/seeds/*
fi

# The locks of the read-ahead, checked by clang's thread-safety analysis: the
# listing library's sources compiled with its warnings as errors, so that a
# field touched without the lock its declaration names fails the run. Only
# parsed and checked, nothing is built (the library needs no generated file).
if command -v clang++ >/dev/null; then
    (cd "$volmar_root" && clang++ -std=c++20 -fsyntax-only -Wthread-safety -Werror=thread-safety -I. \
        listing/*.cpp listing/read_ahead/*.cpp)
fi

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

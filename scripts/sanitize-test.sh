#!/usr/bin/env bash
# The back-end tests under AddressSanitizer and UndefinedBehaviorSanitizer, in a
# build folder of their own (without the page and the benchmarks, which they do not need).
# Usage: scripts/sanitize-test.sh [build folder]; BUILD_JOBS (else JOBS) compilers build it
# and JOBS tests run at once. A compiler launcher such as
# ccache is used when CMAKE_CXX_COMPILER_LAUNCHER names one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-build-asan}
cd "$root"
# The vptr check is left out: WebKit's JavaScriptCore, not instrumented, calls the shared_ptr
# helpers this build emits, and their type check then misreads JavaScriptCore's own objects.
flags="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
launcher=()
if [ -n "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER" -DCMAKE_C_COMPILER_LAUNCHER="$CMAKE_CXX_COMPILER_LAUNCHER")
fi
# Unoptimised, with line tables only (all a sanitizer report needs): on 8 idle cores the build
# and run take 326 s and 31 core-minutes, against 423 s and 45 at -O1 with full debug
# information (the tests run 112 s against 64; the build is the most of it), and nothing is
# optimised away from the checks. The Debug type's own flags are replaced: its -g would come
# after these and undo the -g1.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DKALEMO_BUILD_PAGE=OFF -DKALEMO_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" -DCMAKE_C_FLAGS_DEBUG="-O0 -g1" \
  -DCMAKE_EXE_LINKER_FLAGS="$flags" "${launcher[@]}" >/dev/null
# Only what the tests run: the program's executable and the page's packer are not among it.
cmake --build "$build" -j "${BUILD_JOBS:-${JOBS:-$(nproc)}}" --target backend_tests
mkdir -p "$build/test-tmp"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd "$build"
"$root/scripts/with-display.sh" ctest --output-on-failure -j "${JOBS:-$(nproc)}"

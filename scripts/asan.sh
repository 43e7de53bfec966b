#!/bin/sh
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer in build-asan/ and
# runs the tests there; any report fails the test that made it.
#
#   scripts/asan.sh                 build, then run the whole suite
#   scripts/asan.sh -R <regex>      build, then run only the tests ctest's -R picks
#
# Uses the system's g++ (its sanitizer runtimes come with it). TAVO_ASAN_BUILD moves the build
# folder, TAVO_ASAN_JOBS sets the build's and the suite's parallelism (default 4).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${TAVO_ASAN_BUILD:-$root/build-asan}
jobs=${TAVO_ASAN_JOBS:-4}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DTAVO_BUILD_BENCH=OFF
cmake --build "$out" -j"$jobs"

# Leaks are reported too, except inside the system's own libraries (crypto, fonts, graphics drivers),
# which keep caches for the life of the process.
supp=$out/lsan.supp
printf 'leak:libcrypto\nleak:libfontconfig\nleak:libdbus\nleak:libglib\nleak:libX11\nleak:libxcb\n' >"$supp"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$supp:print_suppressions=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$out" -j"$jobs" --output-on-failure --timeout 1800 "$@"

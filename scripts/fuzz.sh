#!/bin/sh
# Long fuzz runs by hand (CI only replays the seed corpora through ctest).
#
#   scripts/fuzz.sh build                 configure and build build-fuzz/ with clang and the sanitizers
#   scripts/fuzz.sh run <name> [seconds] [libFuzzer flags...]
#                                         fuzz one harness (default 600 s), new inputs in build-fuzz/corpus/<name>;
#                                         e.g. -runs=10000000 also ends the run after ten million inputs
#   scripts/fuzz.sh list                  the harnesses
#
# Needs clang++ and its runtime libraries (Debian: clang libclang-rt-14-dev).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=${TAVO_FUZZ_BUILD:-$root/build-fuzz}
jobs=${TAVO_FUZZ_JOBS:-3}

case "${1:-}" in
build)
    command -v clang++ >/dev/null || { echo "clang++ not found" >&2; exit 1; }
    flags="-fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
    cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        -DTAVO_FUZZ=ON -DTAVO_BUILD_BENCH=OFF
    cmake --build "$out" -j"$jobs" --target tavo_fuzzers
    ;;
run)
    name=${2:?harness name}
    secs=${3:-600}
    shift $(($# < 3 ? $# : 3))
    src=$root/tests/fuzz/$name/corpus
    work=$out/corpus/$name
    mkdir -p "$work" "$out/artifacts/$name"
    # Qt comes without frame pointers, so the allocation stacks the address sanitizer keeps run
    # into garbage frames, every one new: its stack store then grows without end, and a long
    # run slows to a crawl and passes libFuzzer's memory limit. One frame is kept; replay a
    # crash (without this setting) for the whole stacks.
    export ASAN_OPTIONS="${ASAN_OPTIONS:-malloc_context_size=1}"
    # Harnesses that make Qt objects need no display, as in the ctest replay.
    export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
    # The committed seeds are read, never written: new inputs go to the work folder.
    "$out/tests/fuzz/$name/fuzz_$name" -max_total_time="$secs" -print_final_stats=1 \
        -artifact_prefix="$out/artifacts/$name/" "$@" "$work" "$src"
    ;;
list)
    ls "$root/tests/fuzz" | grep -v -e support -e CMakeLists.txt -e README.md
    ;;
*)
    sed -n '2,10p' "$0"
    exit 2
    ;;
esac

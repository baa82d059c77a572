#!/usr/bin/env bash
# Builds Kyrno with AddressSanitizer and UndefinedBehaviorSanitizer (clang) in build-asan/, with
# the fuzz targets, and runs every test except those that start the program as a process
# (labels integration and bench), which are slow under the sanitizers, and the random days
# (label days), which the normal stage sweeps: all are left out of this build altogether. Each
# test program runs its tests in one process (or a few), and fuzz targets run for a bounded number
# of inputs each.
#
# Usage: test-sanitizers.sh [--all | --without-real | --only-real]
#   --without-real  build, and run all but the tests on the real platform (label real), which
#                   time the real event loop and lines: the test command runs this stage at a low
#                   priority beside the others, where a starved timer would miss its mark
#   --only-real     run just those, on the build already made, once the machine is free
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-asan"
started=$SECONDS
part=${1:---all}
case "$part" in
    --all) labels='integration|bench|days' ;;
    --without-real) labels='integration|bench|days|real' ;;
    --only-real) ;;
    *) echo "usage: test-sanitizers.sh [--all | --without-real | --only-real]" >&2; exit 2 ;;
esac

if [ "$part" != --only-real ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
        -DKYRNO_SANITIZE=ON -DKYRNO_FUZZ=ON
    ninja -C "$build"
fi

export QT_QPA_PLATFORM=offscreen
# Freed memory waits in a quarantine of 64 MB, not the default 256, before it is used again, so a
# use after free is still caught over many megabytes of later allocations. With the default, a
# program that allocates and frees much (a fuzz target) spent most of its time faulting in fresh
# pages: two and a half times as long.
export ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:check_initialization_order=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
if [ "$part" = --only-real ]; then
    ctest --test-dir "$build" --output-on-failure -j2 --label-regex real || status=$?
else
    ctest --test-dir "$build" --output-on-failure -j2 --label-exclude "$labels" || status=$?
fi

echo "test-sanitizers ($part): $((SECONDS - started)) s in all"
exit "$status"

#!/usr/bin/env bash
# Builds Kyrno with AddressSanitizer and UndefinedBehaviorSanitizer (clang) in build-asan/, with
# the unit and scenario tests and the fuzz targets, and runs them all. The tests that start the
# program as a process (labels integration and bench), slow under the sanitizers, and the random
# days (label days), which the normal build sweeps, are left out of this build altogether. Each
# test program runs its tests in one process (or a few), and fuzz targets run for a bounded number
# of inputs each.
#
# Usage: test-sanitizers.sh [--beside-others]
#   --beside-others  the test command's way, which runs this stage beside its own tests: the build
#                    and the tests that compute run at a lower priority, so that a test woken to
#                    answer on its line elsewhere is scheduled at once; the tests on the real
#                    platform (label real), which time the real event loop and lines, run at the
#                    usual one beside them, as a starved timer would miss its mark.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-asan"
started=$SECONDS
low=()
case "${1:-}" in
    '') ;;
    --beside-others) low=(nice -n 10) ;;
    *) echo "usage: test-sanitizers.sh [--beside-others]" >&2; exit 2 ;;
esac

"${low[@]}" cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ \
    -DKYRNO_SANITIZE=ON -DKYRNO_FUZZ=ON
# Beside the other build, as many compilers as processors: more only crowd each other's caches.
jobs=()
[ ${#low[@]} -eq 0 ] || jobs=(-j "$(nproc)")
"${low[@]}" ninja -C "$build" "${jobs[@]}"

export QT_QPA_PLATFORM=offscreen
# Freed memory waits in a quarantine of 64 MB, not the default 256, before it is used again, so a
# use after free is still caught over many megabytes of later allocations. With the default, a
# program that allocates and frees much (a fuzz target) spent most of its time faulting in fresh
# pages: two and a half times as long.
export ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:check_initialization_order=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
if [ ${#low[@]} -eq 0 ]; then
    ctest --test-dir "$build" --output-on-failure -j2 || status=$?
else
    # The real platform's tests wait on their lines most of the time: they run side by side.
    real_log="$build/test-real.log"
    ctest --test-dir "$build" --output-on-failure -j4 --label-regex real >"$real_log" 2>&1 &
    real=$!
    "${low[@]}" ctest --test-dir "$build" --output-on-failure -j2 --label-exclude real ||
        status=$?
    wait "$real" || status=$?
    cat "$real_log"
fi

echo "test-sanitizers: $((SECONDS - started)) s in all"
exit "$status"

#!/usr/bin/env bash
# Every test of Kyrno on a fresh Debian 12 machine: installs what is missing; builds the program
# and runs the tests that need real lines, peers and processes (real ports on pseudo-terminals, the
# program against independent peers, the benchmarks' short runs, the package, the random days) in
# build/; builds with the sanitizers and runs the unit and scenario tests and the fuzz targets in
# build-asan/; and checks that the C++ files are formatted.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
started=$SECONDS

"$root/scripts/setup.sh"
# The formatting is checked first, as it takes a second; the suite runs even so.
format_status=0
"$root/scripts/check-format.sh" || format_status=$?

# The sanitizer build holds the unit and scenario tests and the fuzz targets; it builds and runs
# them in the background from the start, at a lower priority, taking what the normal build and
# the tests in real time leave of the processors (most of those wait on pseudo-terminals, pacing,
# the 9.9 s status poll, the benchmark's seconds). Its tests on the real platform run beside, at
# the usual priority. Its log is printed at the end.
sanitizers_log="$build/test-sanitizers.log"
mkdir -p "$build"
"$root/scripts/test-sanitizers.sh" --beside-others >"$sanitizers_log" 2>&1 &
sanitizers=$!

# The normal build: the program, the simulator, the benchmarks, the package, and the tests that
# need real lines, peers and processes or the optimised build (the random days).
cmake -S "$root" -B "$build" -G Ninja -DKYRNO_UNIT_TESTS=OFF
ninja -C "$build"
built=$SECONDS
export QT_QPA_PLATFORM=offscreen

# Its tests that only compute (the random days, the package) run two at a time beside those that
# wait in real time, at the sanitizer stage's lower priority: beside two of them at the usual
# one, a timer of a real-time test missed its mark by 16 ms and a slow peer's poll fell between
# two steps. The tests in real time use a few percent of a core each and run a dozen and more side
# by side, the longest (a whole trap run or more) first.
suite_status=0
computing_log="$build/test-computing.log"
nice -n 10 ctest --test-dir "$build" --output-on-failure -j2 --label-exclude 'integration|bench|real' \
    >"$computing_log" 2>&1 &
computing=$!
ctest --test-dir "$build" --output-on-failure -j14 --label-regex 'integration|bench|real' ||
    suite_status=$?
wait "$computing" || suite_status=$?
echo "run-tests: the tests of the normal build that compute:"
cat "$computing_log"
tested=$SECONDS

sanitizers_status=0
wait "$sanitizers" || sanitizers_status=$?
echo "run-tests: the sanitizer stage, which ran in the background:"
cat "$sanitizers_log"

echo "run-tests: normal build done at $((built - started)) s, its tests at $((tested - started)) s," \
    "the sanitizer stage at $((SECONDS - started)) s"
if [ "$format_status" -ne 0 ] || [ "$suite_status" -ne 0 ] || [ "$sanitizers_status" -ne 0 ]; then
    echo "run-tests: failed (format $format_status, suite $suite_status," \
        "sanitizers $sanitizers_status)" >&2
    exit 1
fi
echo "run-tests: all tests passed in $((SECONDS - started)) s"

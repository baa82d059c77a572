#!/usr/bin/env bash
# Every test of Kyrno on a fresh Debian 12 machine: installs what is missing, builds, runs the
# whole suite (unit, scenario in virtual time, real ports on pseudo-terminals, the program against
# independent peers, the benchmark's short run), and the sanitizer build with the fuzz targets;
# and checks that the C++ files are formatted.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
started=$SECONDS

"$root/scripts/setup.sh"
# The formatting is checked first, as it takes a second; the suite runs even so.
format_status=0
"$root/scripts/check-format.sh" || format_status=$?
cmake -S "$root" -B "$build" -G Ninja
ninja -C "$build"
export QT_QPA_PLATFORM=offscreen

# Most of the suite waits on real time (pseudo-terminals, pacing, the 9.9 s status poll, the
# benchmark's minute) and leaves the processors idle most of it: the sanitizer stage builds and
# runs meanwhile, in the background. It runs at a lower priority, so that a test process woken
# to answer on its line is scheduled at once and keeps the timing it expects.
# Its tests on the real platform time the real event loop and lines: they run once the rest is
# over, at the usual priority.
sanitizers_log="$build/test-sanitizers.log"
nice -n 10 "$root/scripts/test-sanitizers.sh" --without-real >"$sanitizers_log" 2>&1 &
sanitizers=$!

suite_status=0
ctest --test-dir "$build" --output-on-failure -j2 --label-exclude integration || suite_status=$?
# The integration tests use a few percent of a core each and wait in real time, most for a minute
# or more: they run a dozen side by side.
ctest --test-dir "$build" --output-on-failure -j12 --label-regex integration || suite_status=$?

sanitizers_status=0
wait "$sanitizers" || sanitizers_status=$?
echo "run-tests: the sanitizer stage, which ran in the background:"
cat "$sanitizers_log"
if [ -f "$root/build-asan/build.ninja" ]; then
    "$root/scripts/test-sanitizers.sh" --only-real || sanitizers_status=$?
fi

if [ "$format_status" -ne 0 ] || [ "$suite_status" -ne 0 ] || [ "$sanitizers_status" -ne 0 ]; then
    echo "run-tests: failed (format $format_status, suite $suite_status," \
        "sanitizers $sanitizers_status)" >&2
    exit 1
fi
echo "run-tests: all tests passed in $((SECONDS - started)) s"

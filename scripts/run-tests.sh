#!/usr/bin/env bash
# Every test of Kyrno on a fresh Debian 12 machine: installs what is missing, builds, runs the
# whole suite (unit, scenario in virtual time, real ports on pseudo-terminals, the program against
# independent peers, the benchmark's short run), then the sanitizer build with the fuzz targets.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
started=$SECONDS

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja
ninja -C "$build"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "$build" --output-on-failure -j2 --label-exclude integration
# The integration tests wait on real time almost throughout (pacing, 7 s keypad waits, the 9.9 s
# status poll), using a few percent of a core each: they run side by side.
ctest --test-dir "$build" --output-on-failure -j8 --label-regex integration
"$root/scripts/test-sanitizers.sh"

echo "run-tests: all tests passed in $((SECONDS - started)) s"

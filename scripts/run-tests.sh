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
QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j2
"$root/scripts/test-sanitizers.sh"

echo "run-tests: all tests passed in $((SECONDS - started)) s"

#!/usr/bin/env bash
# Seeded random days at depth: 10,000 days of the front panel in virtual time (two hours of
# random operator actions, box answers and device faults each), shared among two processes.
# Prints the days simulated, their events, days per second and the findings by rule, with the
# command that replays each. Options after the script's name go to kyrno_random_days and win
# over these: --days N, --first-seed S, --jobs J, --minutes M, --disable RULE, --reports N.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${KYRNO_BUILD:-$root/build}"

ninja -C "$build" -j2 kyrno_random_days >/dev/null
export QT_QPA_PLATFORM=offscreen
exec "$build/tests/days/kyrno_random_days" --first-seed 1 --days 10000 --jobs 2 --reports 1 "$@"

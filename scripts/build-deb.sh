#!/usr/bin/env bash
# The Debian package of Kyrno: installs what is missing, builds kyrno and kyrno-sim into build/
# (only what they need) and packs them as build/kyrno_<version>_<arch>.deb.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

"$root/scripts/setup.sh"
cmake -S "$root" -B "$build" -G Ninja
ninja -C "$build" deb

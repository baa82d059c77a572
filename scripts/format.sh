#!/usr/bin/env bash
# Formats every C++ file of the tree in place, as .clang-format says (see check-format.sh).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/cpp-files.sh"
clang_format="${CLANG_FORMAT:-clang-format-14}"

cpp_files "$root" | xargs -0 "$clang_format" -i

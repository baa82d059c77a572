#!/usr/bin/env bash
# Checks that every C++ file of the tree is formatted as .clang-format says, changing nothing:
# prints the places that differ and fails if any does. scripts/format.sh formats them.
# The formatter is Debian 12's clang-format 14 (its output differs from version to version);
# CLANG_FORMAT names another.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/scripts/cpp-files.sh"
clang_format="${CLANG_FORMAT:-clang-format-14}"

cpp_files "$root" | xargs -0 "$clang_format" --dry-run --Werror
echo "check-format: every C++ file is formatted"

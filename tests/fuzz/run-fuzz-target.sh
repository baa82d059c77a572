#!/usr/bin/env bash
# Runs a fuzz target for a bounded number of inputs from its seed corpus. New inputs the fuzzer
# finds go to a scratch directory that is emptied first, so the seeds in the tree stay as they are.
set -euo pipefail
target=$1 seeds=$2 scratch=$3 runs=$4
rm -rf "$scratch"
mkdir -p "$scratch"
exec "$target" -runs="$runs" -seed=1 -max_len=4096 -rss_limit_mb=512 -malloc_limit_mb=64 \
    -print_final_stats=1 -artifact_prefix="$scratch/" "$scratch" "$seeds"

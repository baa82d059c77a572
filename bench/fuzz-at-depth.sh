#!/usr/bin/env bash
# Runs the libFuzzer targets for many inputs each (ten million unless told otherwise) and prints,
# per target, executions, executions per second, wall time, coverage, corpus size and findings.
# Builds them in build-fuzz/ with the sanitizer stage's options. Each target fuzzes a copy of its
# seed corpus, so the corpus in the tree grows only by --merge. Exits 1 on the first finding.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: bench/fuzz-at-depth.sh [--runs N] [--max-time T] [--jobs J] [--seed S] [--merge]
                              [target...]
  --runs N      inputs per target, shared among its processes (default 10000000)
  --max-time T  stop each target after T seconds even short of N inputs (default: no bound)
  --jobs J      processes per target, on one corpus, with seeds S, S+1, ... (default 1)
  --seed S      first random seed (default 1)
  --merge       after a run without findings, add to tests/fuzz/corpus/ the inputs that reach
                what its seeds do not
  target        fuzz_* names from tests/fuzz/CMakeLists.txt (default: the four parsers; the
                simulators' targets run only when named, being much slower per input)
EOF
}

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="$root/build-fuzz"
runs=10000000 maxTime=0 jobs=1 seed=1 merge=0
targets=()
while (($#)); do
    case $1 in
        --runs) runs=$2; shift 2 ;;
        --max-time) maxTime=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --merge) merge=1; shift ;;
        -h | --help) usage; exit 0 ;;
        -*) usage >&2; exit 2 ;;
        *) targets+=("$1"); shift ;;
    esac
done
if ((${#targets[@]} == 0)); then
    # The slowest last, so that the others' figures come early.
    targets=(fuzz_detector_frame fuzz_modbus_reply fuzz_version_resource fuzz_ini_file
        fuzz_run_record)
fi
if ! [[ $runs =~ ^[0-9]+$ && $maxTime =~ ^[0-9]+$ && $jobs =~ ^[1-9][0-9]*$ &&
    $seed =~ ^[0-9]+$ ]]; then
    usage >&2
    exit 2
fi

# Each target's seed corpus is the second argument of its kyrno_fuzz_target() line.
declare -A corpusOf
while read -r name corpus; do
    corpusOf[$name]=$corpus
done < <(sed -n 's/^kyrno_fuzz_target(\([a-z0-9_]*\) \([a-z0-9-]*\).*/\1 \2/p' \
    "$root/tests/fuzz/CMakeLists.txt")
for target in "${targets[@]}"; do
    if [[ -z ${corpusOf[$target]:-} ]]; then
        echo "fuzz-at-depth: no fuzz target $target in tests/fuzz/CMakeLists.txt" >&2
        exit 2
    fi
done

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DKYRNO_SANITIZE=ON \
    -DKYRNO_FUZZ=ON >/dev/null
ninja -C "$build" "${targets[@]}"

# The quarantine of freed memory as in the test command (64 MB, not 256): with the default, a
# target that allocates and frees much spent most of its time faulting in fresh pages.
export ASAN_OPTIONS=detect_leaks=1:strict_init_order=1:check_initialization_order=1:quarantine_size_mb=64
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# As the CTest run, plus a bound on one input (a parser that takes a minute on 4 KB hangs), but
# with libFuzzer's own bound on the process, 2 GB: a process under AddressSanitizer grows slowly
# over millions of inputs (the INI target from 314 MB to 433 MB over its first million, with no
# leak found) and would pass the CTest run's 512 MB long before ten million.
options=(-max_len=4096 -rss_limit_mb=2048 -malloc_limit_mb=64 -timeout=60 -print_final_stats=1)

results="$build/depth/results.txt"
mkdir -p "$build/depth"
printf '%-24s %12s %9s %8s %6s %6s %7s  %s\n' target executions exec/s time cov ft corpus \
    findings | tee "$results"
status=0
for target in "${targets[@]}"; do
    binary="$build/tests/fuzz/$target"
    seeds="$root/tests/fuzz/corpus/${corpusOf[$target]}"
    work="$build/depth/$target"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/found"
    cp -R "$seeds/." "$work/corpus/"

    # The processes share the corpus directory: each reloads what the others add every second.
    declare -A pids=()
    started=$EPOCHREALTIME
    for ((i = 0; i < jobs; i++)); do
        share=$((runs / jobs + (i < runs % jobs ? 1 : 0)))
        "$binary" "${options[@]}" -runs="$share" -max_total_time="$maxTime" \
            -seed=$((seed + i)) -artifact_prefix="$work/found/" "$work/corpus" \
            >"$work/fuzz-$i.log" 2>&1 &
        pids[$!]=$i
    done
    exits=()
    while ((${#pids[@]})); do
        code=0
        wait -n -p finished "${!pids[@]}" || code=$?
        if ((code != 0 && ${#exits[@]} == 0)); then
            exits+=("process ${pids[$finished]} exit $code")
            # One finding is enough: the others stop rather than spend the hour.
            for pid in "${!pids[@]}"; do
                [[ $pid == "$finished" ]] || kill "$pid" 2>/dev/null || true
            done
        fi
        unset "pids[$finished]"
    done
    unset pids
    wall=$(awk "BEGIN { print $EPOCHREALTIME - $started }")

    executions=$(awk '/^stat::number_of_executed_units:/ { sum += $2 } END { print sum + 0 }' \
        "$work"/fuzz-*.log)
    # The coverage of the corpus the run leaves, read back in one process however many ran.
    replay=$("$binary" "${options[@]}" -runs=0 "$work/corpus" 2>&1 | grep -w INITED || true)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$replay")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$replay")
    corpusSize=$(find "$work/corpus" -type f | wc -l)
    mapfile -t found < <(find "$work/found" -type f | sort)
    findings="none"
    if ((${#found[@]} || ${#exits[@]})); then
        findings="${found[*]:-no reproducer} (${exits[*]:-exit 0})"
    fi
    rate=$(awk "BEGIN { print $executions / $wall }")
    printf '%-24s %12d %9.0f %7.0fs %6s %6s %7d  %s\n' "$target" "$executions" "$rate" "$wall" \
        "${cov:-?}" "${ft:-?}" "$corpusSize" "$findings" | tee -a "$results"

    if [[ $findings != none ]]; then
        echo "fuzz-at-depth: $target found a fault; logs in $work/fuzz-*.log" >&2
        for file in "${found[@]}"; do
            echo "  reproduce: $binary $file" >&2
            echo "  minimise:  $binary -minimize_crash=1 -runs=1000000 $file" >&2
        done
        status=1
        break
    fi
    if ((merge)); then
        "$binary" "${options[@]}" -merge=1 "$seeds" "$work/corpus" >"$work/merge.log" 2>&1
        echo "$target: $(sed -n 's/^MERGE-OUTER: \(.* new files.*\)/\1/p' "$work/merge.log")" \
            "in ${seeds#"$root"/}"
    fi
done
echo "fuzz-at-depth: results in $results"
exit "$status"

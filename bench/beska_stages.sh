#!/usr/bin/env bash
# Times beska-splits and beska-results on the sceloporus alignment of examples/ (112 taxa, 1606
# sites, 100 trials) as whole processes: each against the literal scans of the tests on the same
# files in the same run (bench_beska_literal, one thread), and all cores against one worker
# thread, the two commands in turn. Needs a release build in build/ (bench_beska_literal
# included). Prints the median wall time of RUNS runs (default 10) of each.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=$root/build/bin
literal=$root/build/bench/bench_beska_literal
dir=$root/build/bench-beska
rm -rf "$dir"
mkdir -p "$dir"
cp examples/sceloporus.dat "$dir/"
cd "$dir"
KELM_SEED=1988 "$bin/beska" < "$root/examples/beska.answers" > beska.log 2>&1
[ -x "$literal" ] || { echo "build $literal first (cmake --build build --target bench_beska_literal)" >&2; exit 1; }
"$literal" splits
cmp splt.literal splt.tmp
"$literal" results
cmp res.literal res.tmp
cmp testr.literal testr.tmp
echo "files of the literal scans and of the stages are the same"

runs=${RUNS:-10}

# wall COMMAND...: the wall seconds of one run, its output thrown away.
wall() {
    local start end
    start=$(date +%s%N)
    "$@" < /dev/null > /dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

# paired N A -- B: the medians of N runs of A and of B, run in turn.
paired() {
    local n=$1
    shift
    local a=() b=() first=() second=()
    while [ "$1" != "--" ]; do first+=("$1"); shift; done
    shift
    second=("$@")
    for ((i = 0; i < n; i++)); do
        a+=("$(wall "${first[@]}")")
        b+=("$(wall "${second[@]}")")
    done
    median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
    echo "  $(median "${a[@]}") ms: ${first[*]}"
    echo "  $(median "${b[@]}") ms: ${second[*]}"
}

echo "== beska-splits, 1 worker thread, against the literal scan"
paired "$runs" env KELM_THREADS=1 "$bin/beska-splits" -- "$literal" splits
echo "== beska-splits, all cores, against 1 worker thread"
paired "$runs" "$bin/beska-splits" -- env KELM_THREADS=1 "$bin/beska-splits"
echo "== beska-results, all cores, against 1 worker thread"
paired "$runs" "$bin/beska-results" -- env KELM_THREADS=1 "$bin/beska-results"
echo "== beska-results, 1 worker thread, against the literal scans"
paired $((runs < 3 ? runs : 3)) env KELM_THREADS=1 "$bin/beska-results" -- "$literal" results

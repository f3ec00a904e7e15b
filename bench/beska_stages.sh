#!/usr/bin/env bash
# Times beska-splits and beska-results as whole processes, all cores against one worker thread
# (the two commands in turn), and at 2, 4 and 8 workers. Needs a release build in build/.
#   bench/beska_stages.sh           the sceloporus alignment of examples/ (112 taxa, 1606 sites,
#                                   100 trials), each stage also against the literal scans of
#                                   the tests on the same files (bench_beska_literal, one thread)
#   bench/beska_stages.sh limits    the stages' limits: 500 taxa by 5000 sites (a random
#                                   alignment on a balanced tree, no missing entries), 100
#                                   trials; perm.tmp is 253 MB, splt.tmp about 59 MB
# Prints the median wall time of RUNS runs (default 10) of each.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=$root/build/bin
literal=$root/build/bench/bench_beska_literal
set_name=${1:-demo}
dir=$root/build/bench-beska-$set_name
rm -rf "$dir"
mkdir -p "$dir"

case $set_name in
demo)
    cp examples/sceloporus.dat "$dir/"
    cd "$dir"
    KELM_SEED=1988 "$bin/beska" < "$root/examples/beska.answers" > beska.log 2>&1
    ;;
limits)
    cd "$dir"
    # Most sites the same in every taxon; the others set a clade of the balanced tree (of 2 to
    # 128 taxa) apart, sometimes with a clade inside it in a third state.
    awk 'BEGIN {
        srand(2026); taxa = 500; sites = 5000; split("A C G T", base, " ")
        printf "%d %d 5 A C G T - Random alignment of %d taxa on a balanced tree\n", taxa, sites, taxa
        for (s = 1; s <= sites; s++) {
            a = base[int(rand() * 4) + 1]; col[s] = a
            if (rand() < 0.15) {
                do b = base[int(rand() * 4) + 1]; while (b == a)
                size = 2 ^ (1 + int(rand() * 7)); first = int(rand() * (taxa / size)) * size
                lo[s] = first; hi[s] = first + size; two[s] = b
                if (rand() < 0.3 && size >= 4) {
                    do c = base[int(rand() * 4) + 1]; while (c == a || c == b)
                    inner = size / 4; lo2[s] = first + int(rand() * 4) * inner; hi2[s] = lo2[s] + inner; three[s] = c
                }
            }
        }
        for (t = 0; t < taxa; t++) {
            row = sprintf("taxon%03d  ", t + 1)
            for (s = 1; s <= sites; s++) {
                x = col[s]
                if (s in lo && t >= lo[s] && t < hi[s]) x = two[s]
                if (s in lo2 && t >= lo2[s] && t < hi2[s]) x = three[s]
                row = row x
            }
            print row
        }
    }' > limits.dat
    printf 'limits.dat\nlimits.out\n1\n100\n' | KELM_SEED=500 "$bin/beska" > beska.log 2>&1
    ;;
*)
    echo "usage: bench/beska_stages.sh [demo|limits]" >&2
    exit 2
    ;;
esac
echo "perm.tmp $(stat -c %s perm.tmp) bytes, splt.tmp $(stat -c %s splt.tmp) bytes, load average $(cut -d' ' -f1-3 /proc/loadavg)"

if [ "$set_name" = demo ]; then
    [ -x "$literal" ] || { echo "build $literal first (cmake --build build --target bench_beska_literal)" >&2; exit 1; }
    "$literal" splits
    cmp splt.literal splt.tmp
    "$literal" results
    cmp res.literal res.tmp
    cmp testr.literal testr.tmp
    echo "files of the literal scans and of the stages are the same"
fi

runs=${RUNS:-10}

# The report file: beska-convert leaves it empty for beska-results, so it is emptied again (not
# timed) before each run, as the procedure has it.
report=$(sed -n 3p info.tmp)

# wall COMMAND...: the wall milliseconds of one run, its output thrown away.
wall() {
    local start end
    : > "$report"
    start=$(date +%s%N)
    "$@" < /dev/null > /dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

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
    echo "  $(median "${a[@]}") ms: ${first[*]}"
    echo "  $(median "${b[@]}") ms: ${second[*]}"
}

# scaling STAGE: the medians of N runs at 1, 2, 4 and 8 workers, taken in turn.
scaling() {
    local counts=(1 2 4 8) times line=""
    declare -A times
    for ((i = 0; i < runs; i++)); do
        for k in "${counts[@]}"; do times[$k]+=" $(wall env KELM_THREADS=$k "$bin/$1")"; done
    done
    for k in "${counts[@]}"; do line+="  $k: $(median ${times[$k]}) ms"; done
    echo "$line"
}

for stage in beska-splits beska-results; do
    echo "== $stage, all cores against 1 worker thread"
    paired "$runs" "$bin/$stage" -- env KELM_THREADS=1 "$bin/$stage"
    echo "== $stage at 1, 2, 4 and 8 workers"
    scaling "$stage"
done
if [ "$set_name" = demo ]; then
    echo "== beska-splits, 1 worker thread, against the literal scan"
    paired "$runs" env KELM_THREADS=1 "$bin/beska-splits" -- "$literal" splits
    echo "== beska-results, 1 worker thread, against the literal scans"
    paired $((runs < 3 ? runs : 3)) env KELM_THREADS=1 "$bin/beska-results" -- "$literal" results
fi
echo "load average $(cut -d' ' -f1-3 /proc/loadavg)"

#!/usr/bin/env bash
# TARVEN and MOSKET at their limits, as whole processes: each on 1 worker thread against the
# literal rules on the same file (bench_tarven_reference, bench_mosket_reference: the
# step-by-step pool and the cell-by-cell pair test), and on 2, 4, 8 and all cores against 1
# worker thread.
# Needs a release build in build/. Prints the median wall time of RUNS runs (default 5) of each,
# the commands run in turn. The literal MOSKET loop takes about 2.4 s a trial on 50 x 1000, so it
# and the program are timed at 10 trials; everything else at 1000.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
runs=${RUNS:-5}
bin=$root/build/bin
bench=$root/build/bench
dir=$root/build/bench-randomisation
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
"$bench/bench_tarven_reference" write tarven_limits.dat
"$bench/bench_mosket_reference" write mosket_limits.dat
printf 'tarven_limits.dat\nout.txt\nn\n%s\n' 1000 > tarven.answers
mosketAnswers() { printf 'mosket_limits.dat\nout.txt\n%s\nn\n0\nn\ny\n' "$1"; }
mosketAnswers 1000 > mosket1000.answers
mosketAnswers 10 > mosket10.answers

# median RUNS COMMAND...: the median wall seconds of the command, its output thrown away.
median() {
    local n=$1
    shift
    local times=()
    for ((i = 0; i < n; i++)); do
        rm -f out.txt
        local start end
        start=$(date +%s%N)
        "$@" > /dev/null 2>&1
        end=$(date +%s%N)
        times+=("$(((end - start) / 1000000))")
    done
    local ms
    ms=$(printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((n + 1) / 2))p")
    printf '%d.%03d' $((ms / 1000)) $((ms % 1000))
}

tarven() { KELM_SEED=1 KELM_THREADS=$1 "$bin/tarven" < tarven.answers; }
mosket() { KELM_SEED=1 KELM_THREADS=$1 "$bin/mosket" < "mosket$2.answers"; }
all=$(nproc)

echo "TARVEN 100 x 500, 1000 trials"
echo "  literal rules, 1 thread:   $(median 1 env KELM_SEED=1 "$bench/bench_tarven_reference" run tarven_limits.dat 1000) s"
echo "  tarven, 1 worker thread:   $(median "$runs" tarven 1) s"
for n in 2 4 8; do echo "  tarven, $n worker threads:  $(median "$runs" tarven "$n") s"; done
echo "  tarven, $all worker threads: $(median "$runs" tarven "$all") s"
echo "MOSKET 50 x 1000, missing entries held"
echo "  literal rules, 10 trials:  $(median 1 env KELM_SEED=1 "$bench/bench_mosket_reference" run mosket_limits.dat 10) s"
echo "  mosket, 10 trials, 1 worker thread:     $(median "$runs" mosket 1 10) s"
echo "  mosket, 1000 trials, 1 worker thread:   $(median "$runs" mosket 1 1000) s"
for n in 2 4 8; do echo "  mosket, 1000 trials, $n worker threads:  $(median "$runs" mosket "$n" 1000) s"; done
echo "  mosket, 1000 trials, $all worker threads: $(median "$runs" mosket "$all" 1000) s"

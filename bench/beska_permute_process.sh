#!/usr/bin/env bash
# Times beska-permute as a whole process (start-up, reading convert.dat, writing perm.tmp) at
# the procedure's limits: 500 taxa by 5000 random nucleotides, 100 trials, so that perm.tmp is
# about 253 MB. In turn, in the same run: all cores, one worker thread (KELM_THREADS=1), and a
# plain sequential write of a file of the same size into the same directory. Needs a release
# build in build/. Prints the median wall time of RUNS runs (default 7) of each, and MB/s.
# DIR sets the directory written to (default build/bench-beska-permute, on the disk).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bin=$root/build/bin
dir=${DIR:-$root/build/bench-beska-permute}
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"
awk 'BEGIN {
    srand(1988)
    print "500 5000 5 A C G T - random nucleotides"
    split("A C G T", symbol, " ")
    for (t = 1; t <= 500; t++) {
        row = sprintf("t%d ", t)
        for (j = 1; j <= 5000; j++) row = row symbol[int(rand() * 4) + 1]
        print row
    }
}' > data.dat
printf 'data.dat\nbench.out\n1\n100\n' | "$bin/beska-convert" > convert.log 2>&1
KELM_SEED=1 KELM_THREADS=1 "$bin/beska-permute" < /dev/null > permute.log 2>&1
mv perm.tmp one-worker.tmp
KELM_SEED=1 "$bin/beska-permute" < /dev/null > permute.log 2>&1
cmp -s perm.tmp one-worker.tmp || { echo "perm.tmp differs between 1 worker and all cores" >&2; exit 1; }
rm one-worker.tmp
bytes=$(stat -c %s perm.tmp)

runs=${RUNS:-7}

# wall COMMAND...: the wall milliseconds of one run, its output thrown away.
wall() {
    local start end
    start=$(date +%s%N)
    "$@" < /dev/null > /dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}

plainWrite() { dd if=/dev/zero of=plain.tmp bs=4M count="$bytes" iflag=count_bytes status=none; }

all=() one=() plain=()
for ((i = 0; i < runs; i++)); do
    all+=("$(wall env KELM_SEED=1 "$bin/beska-permute")")
    one+=("$(wall env KELM_SEED=1 KELM_THREADS=1 "$bin/beska-permute")")
    plain+=("$(wall plainWrite)")
done
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
report() {
    local ms
    ms=$(median "${@:2}")
    echo "  $ms ms ($((bytes / 1000 / (ms > 0 ? ms : 1))) MB/s): $1"
}
echo "== perm.tmp $bytes bytes in $dir, medians of $runs runs, load average $(cut -d' ' -f1-3 /proc/loadavg)"
report "beska-permute, all cores" "${all[@]}"
report "beska-permute, 1 worker thread" "${one[@]}"
report "plain write of as many bytes" "${plain[@]}"
rm -f plain.tmp

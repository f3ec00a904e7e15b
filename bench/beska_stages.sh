#!/usr/bin/env bash
# Times beska-splits and beska-results on the sceloporus alignment of examples/ (112 taxa, 1606
# sites, 100 trials) with farm-bench: each against the literal scans of the tests on the same
# files in the same run (bench_beska_literal, one thread), and all cores against one worker
# thread. Needs a release build in build/ (bench_beska_literal included) and farm-bench.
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
"$literal" splits && cmp splt.literal splt.tmp
"$literal" results && cmp res.literal res.tmp && cmp testr.literal testr.tmp
echo "files of the literal scans and of the stages are the same"

echo "== beska-splits, 1 worker thread, against the literal scan"
KELM_THREADS=1 farm-bench -n 10 --vs "$literal splits" -- "$bin/beska-splits"
echo "== beska-splits, all cores, against 1 worker thread"
farm-bench -n 10 --vs "env KELM_THREADS=1 $bin/beska-splits" -- "$bin/beska-splits"
echo "== beska-results, all cores, against 1 worker thread"
farm-bench -n 10 --vs "env KELM_THREADS=1 $bin/beska-results" -- "$bin/beska-results"
echo "== beska-results, 1 worker thread, against the literal scans"
KELM_THREADS=1 farm-bench -n 3 --warmup 0 --timeout 600 --vs "$literal results" -- "$bin/beska-results"

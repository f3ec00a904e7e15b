#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang into build-fuzz/ and runs each for a bounded time,
# four at a time, each from its seeds in fuzz/corpus/ (new inputs go to a scratch folder):
#   scripts/fuzz.sh [seconds per target, default 20] [target ...]
# Fails when a target crashes or a sanitizer reports; the input is kept as
# build-fuzz/findings/<target>-crash-<hash> and replays with build-fuzz/bin/fuzz_<target> FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh clang-14 libclang-rt-14-dev
seconds=${1:-20}
[ $# -gt 0 ] && shift
compiler=$(command -v clang++ || command -v clang++-14 || true)
if [ -z "$compiler" ]; then
  echo "fuzz.sh: clang++ is needed (Debian clang-14, libclang-rt-14-dev)" >&2
  exit 1
fi
cmake -S . -B build-fuzz -DKELM_FUZZ=ON -DCMAKE_CXX_COMPILER="$compiler" -DKELM_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  # Every target this build has (the importer's need the NEXUS library).
  mapfile -t targets < <(cmake --build build-fuzz --target help | sed -n 's/^\.\.\. fuzz_//p' | sort)
fi
jobs=$(nproc 2>/dev/null || echo 2)
cmake --build build-fuzz -j"$jobs" --target "${targets[@]/#/fuzz_}"

mkdir -p build-fuzz/findings
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
run_target() {
  local target=$1 options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1)
  # The NEXUS library leaks on files it refuses (in the runs and at the exit); our own readers
  # are checked for leaks.
  local leaks=1
  [[ $target == import_* ]] && leaks=0 && options+=(-detect_leaks=0)
  mkdir -p "$scratch/$target"
  if ASAN_OPTIONS="detect_leaks=$leaks" \
       build-fuzz/bin/fuzz_"$target" "$scratch/$target" "fuzz/corpus/$target" "${options[@]}" \
       -artifact_prefix="build-fuzz/findings/$target-" >"$scratch/$target.log" 2>&1; then
    echo "fuzz_$target: $(sed -n 's/^stat::number_of_executed_units: *//p' "$scratch/$target.log") inputs, no finding"
  else
    echo "fuzz_$target: FAILED" >&2
    tail -n 40 "$scratch/$target.log" >&2
    return 1
  fi
}
failed=0
pids=()
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=($!)
  if [ ${#pids[@]} -eq 4 ]; then
    for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
    pids=()
  fi
done
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
exit $failed

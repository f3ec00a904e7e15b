#!/usr/bin/env bash
# Builds everything into build/, converts the example data with kelm-import, then runs each
# program that has been built on the examples, typing the answers of examples/<program>.answers,
# in the scratch directory build/demo/, and says where the reports are.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"

bin=$root/build/bin
demo=$root/build/demo
rm -rf "$demo"
mkdir -p "$demo"
export KELM_SEED=${KELM_SEED:-1988}
failed=0

sceloporus_dropped="AZcoTBP271 CAlaM23289 CArvESA441 CAsaBUR167 MXduA83134 MXso210345 NMhiU48819
  lineatulus orcuS201108 orcuS201124 zosOM37006"

echo
echo "== Example data (examples/README.md gives the sources)"
if [ -x "$bin/kelm-import" ]; then
  (
    cd "$root/examples"
    "$bin/kelm-import" symbols primates.nex "$demo/primates.dat" \
      --title "Primate mitochondrial DNA, 12 taxa (Hayasaka, Gojobori and Horai 1988)"
    "$bin/kelm-import" binary cynmix.nex "$demo/cynipid.dat" --characters 1-166 \
      --title "Cynipid gall wasps, two-state morphological characters (Nylander et al. 2004)" \
      2> "$demo/kelm-import.log"
    "$bin/kelm-import" splits primates_groups.tre "$demo/primates.dat" "$demo/primates.spl"
    "$bin/kelm-import" symbols cynmix.nex "$demo/cynipid_ef1a.dat" --characters 1245-1611 \
      --for pelmor --title "Cynipid gall wasps, elongation factor 1-alpha (Nylander et al. 2004)"
    "$bin/kelm-import" symbols cynmix.nex "$demo/cynipid_genes.dat" --characters 1245-2092 \
      --part EF1a --part LWRh --for destrimo \
      --title "Cynipid gall wasps, EF1a and LWRh genes (Nylander et al. 2004)"
    "$bin/kelm-import" binary cynmix.nex "$demo/cynipid_polar.dat" --characters 1-166 \
      --outgroup Ibalia --for golven \
      --title "Cynipid gall wasps, two-state morphological characters polarised on Ibalia (Nylander et al. 2004)" \
      2>> "$demo/kelm-import.log"
    "$bin/kelm-import" binary primates.nex "$demo/primates_polar.dat" --purine-pyrimidine \
      --outgroup Lemur_catta --for tusko \
      --title "Primate mitochondrial DNA as purines (0) and pyrimidines (1), polarised on Lemur (Hayasaka, Gojobori and Horai 1988)" \
      2>> "$demo/kelm-import.log"
    # BESKA: the sceloporus alignment without its 11 taxa that miss more than 100 sites (with
    # them every site has a missing entry, and no site defines a split).
    awk -v drop="$sceloporus_dropped" 'BEGIN { n = split(drop, d, " "); for (i = 1; i <= n; i++) skip[d[i]] = 1 }
      { sub(/NTAX=123/, "NTAX=112") } !($1 in skip)' sceloporus.nex > "$demo/sceloporus112.nex"
    "$bin/kelm-import" symbols "$demo/sceloporus112.nex" "$demo/sceloporus.dat" --for beska-convert \
      --title "Sceloporus magister group mtDNA, 112 of 123 taxa (Leache and Mulcahy 2007)"
  )
  echo "kelm-import: the characters it left out of cynipid.dat are listed in $demo/kelm-import.log"
  for f in primates.dat cynipid.dat primates.spl cynipid_ef1a.dat cynipid_genes.dat sceloporus.dat cynipid_polar.dat primates_polar.dat; do
    if ! cmp -s "$demo/$f" "examples/$f"; then
      echo "kelm-import: $f differs from examples/$f"
      failed=1
    fi
  done
else
  echo "kelm-import was not built (libncl-dev missing): using the converted files of examples/"
  cp examples/*.dat examples/*.spl "$demo/"
fi

# program, then the files its run writes (the first is its report)
runs=(
  "tarven tarven.out"
  "brellan kelm.tmp"
  "strumvel strumvel.out"
  "mosket mosket.out primates_passing.dat"
  "zilk zilk.out"
  "pelmor pelmor.out"
  "destrimo destrimo.out"
  "golven golven.out"
  "tusko tusko.out"
  "beska sceloporus.out convert.dat perm.tmp splt.tmp"
)

echo
echo "== Programs (answers from examples/<program>.answers, KELM_SEED=$KELM_SEED)"
for run in "${runs[@]}"; do
  read -r program outputs <<< "$run"
  if [ ! -x "$bin/$program" ]; then
    echo "$program: not built yet, skipped"
    continue
  fi
  if [ "$program" = strumvel ] && [ ! -f "$demo/kelm.tmp" ]; then
    echo "strumvel: skipped, it needs the kelm.tmp of a brellan run"
    continue
  fi
  status=0
  (cd "$demo" && "$bin/$program" < "$root/examples/$program.answers" > "$program.log" 2>&1) ||
    status=$?
  if [ "$status" -ne 0 ]; then
    echo "$program: ended with status $status; its console is in $demo/$program.log"
    failed=1
    continue
  fi
  case $program in
    brellan) echo "brellan: matrices handed to strumvel in $demo/kelm.tmp (strumvel deletes it)" ;;
    *)
      echo "$program: report in $demo/${outputs%% *}"
      for extra in ${outputs#* }; do
        [ "$extra" = "${outputs%% *}" ] || echo "          and $demo/$extra"
      done
      ;;
  esac
  echo "          console in $demo/$program.log"
done

# The reports as tables and figures, for the programs whose reports kelm-report reads.
report_readers=" tarven strumvel mosket pelmor destrimo golven tusko zilk beska "
echo
echo "== Tables and figures (kelm-report)"
if [ -x "$bin/kelm-report" ]; then
  for run in "${runs[@]}"; do
    read -r program outputs <<< "$run"
    report=$demo/${outputs%% *}
    [[ $report_readers == *" $program "* ]] && [ -f "$report" ] || continue
    if ! "$bin/kelm-report" "$report" --format png --out "$demo/figures" | sed "s|^Written |$program: |"; then
      failed=1
    fi
  done
else
  echo "kelm-report was not built (libcairo2-dev missing)"
fi

exit "$failed"

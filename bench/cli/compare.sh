#!/bin/sh
# velmarisonde-fit against the numpy/scipy loop on the same 100 profiles of
# 20000 samples: writes the profiles (once) and times both whole commands,
# alternately, RUNS times each (default 3), with /usr/bin/time; prints each
# wall time and the medians. KIND picks the profiles: all (default), slits
# (the 67 single and double slits) or edges (the 33 straight edges); a subset
# is a folder of links with its own truth.csv.
#
#   bench/cli/compare.sh <build folder> [RUNS] [all|slits|edges]
#
# Needs python3-numpy and python3-scipy (Debian), installed when missing.
set -eu
build=$(cd "$1" && pwd)
runs=${2:-3}
kind=${3:-all}
here=$(cd "$(dirname "$0")" && pwd)
profiles=$build/bench/cli/profiles
if ! /usr/bin/python3 -c 'import numpy, scipy' 2>/dev/null; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get install -y python3-numpy python3-scipy
fi
[ -f "$profiles/truth.csv" ] || "$build/bench/cli/bench-cli-profiles" "$profiles"
case $kind in
  all) ;;
  slits | edges)
    subset=$build/bench/cli/profiles-$kind
    rm -rf "$subset"
    mkdir -p "$subset"
    awk -F, -v kind="$kind" 'NR == 1 || (kind == "edges") == ($2 == "edge")' "$profiles/truth.csv" >"$subset/truth.csv"
    tail -n +2 "$subset/truth.csv" | cut -d, -f1 | while read -r f; do ln -s "$profiles/$f" "$subset/$f"; done
    profiles=$subset
    ;;
  *) echo "KIND is all, slits or edges, not $kind" >&2; exit 2 ;;
esac
timed() { /usr/bin/time -f %e -o "$build/bench/cli/time.txt" "$@" >/dev/null && cat "$build/bench/cli/time.txt"; }
fit_times=""
loop_times=""
i=0
while [ "$i" -lt "$runs" ]; do
  fit_times="$fit_times $(timed "$build/bin/velmarisonde-fit" "$profiles")"
  loop_times="$loop_times $(timed /usr/bin/python3 "$here/scipy_loop.py" "$profiles")"
  i=$((i + 1))
done
median() { printf '%s\n' $1 | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
echo "velmarisonde-fit wall s:$fit_times (median $(median "$fit_times"))"
echo "numpy/scipy loop wall s:$loop_times (median $(median "$loop_times"))"
echo "ratio of the medians: $(echo "$(median "$fit_times") $(median "$loop_times")" | awk '{ printf "%.3f", $1 / $2 }')"

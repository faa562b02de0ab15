#!/bin/bash
# The fixed cost of small work: `volmar-report --tree` of an empty folder
# and of a chain of 2,000 nested directories, beside du on the same trees,
# timed with hyperfine (Debian's package) over many runs; then the time and
# peak memory of a chain of 20,000 (/usr/bin/time, Debian's package time).
#
#   bench/small_work.sh [RUNS]
#
# VOLMAR_BIN as for compare.sh (a Release build).
set -euo pipefail

runs=${1:-40}
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${VOLMAR_BIN:-$here/build/release/bin}
if ! command -v hyperfine >/dev/null; then
    echo "small_work.sh: hyperfine fehlt (apt-get install hyperfine)" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/empty"
chain="$work/chain"
mkdir "$chain"
(cd "$chain" && for _ in $(seq 2000); do mkdir d && cd d; done)

hyperfine -N -w 5 -r "$runs" \
    "$bin/volmar-report --tree $work/empty" "du -s $work/empty" \
    "$bin/volmar-report --tree $chain" "du -s $chain"

# A chain of 20,000 nested directories: its time and peak memory, beside
# du's (what a scan keeps per level must not grow with the depth).
deep="$work/deep"
mkdir "$deep"
part=$(printf 'd/%.0s' $(seq 2000)) # 2,000 levels a call, within the length of a path
(cd "$deep" && for _ in $(seq 10); do mkdir -p "$part" && cd "$part"; done)
for run in 1 2 3; do
    /usr/bin/time -f "volmar-report --tree (20.000 tief): %e s, %M KB" "$bin/volmar-report" --tree "$deep" --figures >/dev/null
    /usr/bin/time -f "du -s (20.000 tief): %e s, %M KB" du -s "$deep" >/dev/null
done

#!/bin/bash
# The fixed cost of small work: `volmar-report --tree` of an empty folder
# and of a chain of 2,000 nested directories, beside du on the same trees,
# timed with hyperfine (Debian's package) over many runs.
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

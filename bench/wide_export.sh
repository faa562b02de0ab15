#!/bin/bash
# The memory of an export of one wide directory: a single directory of
# FILES files (default 1,000,000), exported with volmar-report --export
# (plain and zstd-compressed) against volmar-report --figures on the same
# directory, each run RUNS times, median of wall time and of peak memory.
# The export holds a directory's listing in memory only up to a fixed
# budget, so its peak is meant to stay within 1.5 times that of --figures
# however wide the directory is; the last line gives the ratio.
#
#   bench/wide_export.sh [FILES] [RUNS]
#
# VOLMAR_BIN names the folder of VOLMAR's programs (default: build/release/bin);
# the tree and the exports go to a temporary folder (TMPDIR), removed at the end.
set -euo pipefail

files=${1:-1000000}
runs=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${VOLMAR_BIN:-$here/build/release/bin}
for program in volmar-report volmar-make-tree; do
    if [[ ! -x $bin/$program ]]; then
        echo "wide_export.sh: $bin/$program fehlt; VOLMAR_BIN setzen" >&2
        exit 2
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure NAME COMMAND...: prints the median wall seconds and peak KB of
# RUNS runs and leaves the peak in $peak.
measure() {
    local name=$1
    shift
    local times=() memories=()
    for ((r = 0; r < runs; r++)); do
        /usr/bin/time -o "$work/time" -f "%e %M" "$@" >/dev/null 2>&1 || true
        read -r seconds kb <"$work/time"
        times+=("$seconds")
        memories+=("$kb")
    done
    local t
    t=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
    peak=$(printf '%s\n' "${memories[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
    printf '%-44s %8s s %10s KB\n' "$name" "$t" "$peak"
}

"$bin/volmar-make-tree" "$work/wide" --directories 0 --files "$files" >/dev/null
echo "Ein Verzeichnis mit $files Dateien:"
measure "volmar-report --tree DIR --figures" "$bin/volmar-report" --tree "$work/wide" --figures
figures=$peak
measure "volmar-report --tree DIR --export DATEI" "$bin/volmar-report" --tree "$work/wide" --export "$work/wide.json"
plain=$peak
measure "volmar-report --tree DIR --export DATEI.zst" "$bin/volmar-report" --tree "$work/wide" --export "$work/wide.json.zst"
packed=$peak
echo "Export/--figures: $(awk -v a="$plain" -v b="$figures" 'BEGIN { printf "%.2f", a / b }')," \
     "gepackt: $(awk -v a="$packed" -v b="$figures" 'BEGIN { printf "%.2f", a / b }') (Ziel: höchstens 1,5)"

#!/bin/bash
# Sets volmar-report's reading of saved scans against ncdu and gdu on
# synthetic files (bench/make_saved_scan.cpp), each run RUNS times, median of
# wall time and of peak memory:
# - reading the export of a tree of FILES files (default 1,000,000):
#   volmar-report --tree FILE --figures against ncdu -f FILE -o /dev/null,
#   and the same export from a pipe, gzip- and zstd-compressed;
# - comparing two exports of a tree of 5 times as many files, one with 3 %
#   of its files grown: volmar-report --compare A B against the memory gdu
#   needs to read one of them (gdu -f A -n).
#
#   bench/saved_scan.sh [FILES] [RUNS]
#
# VOLMAR_BIN names the folder of VOLMAR's programs (default: build/release/bin);
# the files go to a temporary folder (TMPDIR) and are removed at the end.
set -euo pipefail

files=${1:-1000000}
runs=${2:-3}
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${VOLMAR_BIN:-$here/build/release/bin}
for program in volmar-report volmar-make-saved-scan; do
    if [[ ! -x $bin/$program ]]; then
        echo "saved_scan.sh: $bin/$program fehlt; VOLMAR_BIN setzen" >&2
        exit 2
    fi
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure NAME COMMAND...: median wall seconds and peak KB of RUNS runs.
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
    local t m
    t=$(printf '%s\n' "${times[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
    m=$(printf '%s\n' "${memories[@]}" | sort -g | sed -n "$(((runs + 1) / 2))p")
    printf '%-44s %8s s %10s KB\n' "$name" "$t" "$m"
}

"$bin/volmar-make-saved-scan" "$files" >"$work/one.json"
echo "Lesen eines Exports mit $files Dateien ($(stat -c %s "$work/one.json") Bytes):"
measure "volmar-report --tree DATEI --figures" "$bin/volmar-report" --tree "$work/one.json" --figures
if command -v ncdu >/dev/null; then
    measure "ncdu -f DATEI -o /dev/null" ncdu -f "$work/one.json" -o /dev/null
fi
# A stream goes through a temporary copy, a compressed file through its
# decompressor as well.
measure "volmar-report --tree - < Pipe" bash -c "cat \"\$1\" | \"\$0\" --tree - --figures" \
    "$bin/volmar-report" "$work/one.json"
gzip -1 -c "$work/one.json" >"$work/one.json.gz"
measure "volmar-report --tree DATEI.gz --figures" "$bin/volmar-report" --tree "$work/one.json.gz" --figures
rm -f "$work/one.json.gz"
if command -v zstd >/dev/null; then
    zstd -q -3 -c "$work/one.json" >"$work/one.json.zst"
    measure "volmar-report --tree DATEI.zst --figures" "$bin/volmar-report" --tree "$work/one.json.zst" --figures
    if command -v ncdu >/dev/null; then
        measure "zstd -dc DATEI.zst | ncdu -f - -o /dev/null" bash -c "zstd -dc \"\$0\" | ncdu -f - -o /dev/null" \
            "$work/one.json.zst"
    fi
    rm -f "$work/one.json.zst"
fi
rm -f "$work/one.json"

big=$((files * 5))
"$bin/volmar-make-saved-scan" "$big" >"$work/a.json"
"$bin/volmar-make-saved-scan" "$big" --grow 3 >"$work/b.json"
echo "Vergleich zweier Exporte mit je $big Dateien:"
measure "volmar-report --compare A B" "$bin/volmar-report" --compare "$work/a.json" "$work/b.json"
if command -v gdu >/dev/null; then
    measure "gdu -f A -n" gdu -f "$work/a.json" -n
fi

#!/bin/bash
# Sets VOLMAR's scan against du and, where installed, ncdu and gdu on the
# same tree, with a warm cache: one run of each to warm up, then RUNS timed
# runs each; prints every program's median wall time and its ratio to
# VOLMAR's (above 1.0: the peer is slower than VOLMAR).
#
#   bench/compare.sh DIR [RUNS]
#
# VOLMAR_REPORT names the report program (default: the one that
# scripts/run.sh builds, build/release, else the newest volmar-report in a
# build folder). VOLMAR_BENCH_CPUS, for
# example "0,1", pins every run to those processors (taskset), so a machine
# with many cores can stand in for a two-core one.
set -euo pipefail

dir=${1:?"Aufruf: bench/compare.sh VERZEICHNIS [LÄUFE]"}
runs=${2:-5}
here=$(cd "$(dirname "$0")/.." && pwd)

if [[ ! -d $dir ]]; then
    echo "compare.sh: \"$dir\" ist kein Verzeichnis" >&2
    exit 2
fi
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "compare.sh: LÄUFE muss eine Zahl über 0 sein" >&2
    exit 2
fi

report=${VOLMAR_REPORT:-}
if [[ -z $report && -x $here/build/release/bin/volmar-report ]]; then
    report=$here/build/release/bin/volmar-report
fi
if [[ -z $report ]]; then
    report=$(ls -t "$here"/build*/bin/volmar-report "$here"/build/*/bin/volmar-report 2>/dev/null | head -n 1 || true)
fi
if [[ -z $report || ! -x $report ]]; then
    echo "compare.sh: volmar-report nicht gefunden; VOLMAR_REPORT setzen" >&2
    exit 2
fi

pin=()
if [[ -n ${VOLMAR_BENCH_CPUS:-} ]] && command -v taskset >/dev/null; then
    pin=(taskset -c "$VOLMAR_BENCH_CPUS")
fi

# Median wall time in seconds of RUNS runs of the command.
median_time() {
    "${pin[@]}" "$@" >/dev/null 2>&1 || true # warm-up
    local times=() start end
    for ((n = 0; n < runs; n++)); do
        start=$(date +%s%N)
        "${pin[@]}" "$@" >/dev/null 2>&1 || true
        end=$(date +%s%N)
        times+=("$(((end - start) / 1000))")
    done
    printf '%s\n' "${times[@]}" | sort -n | awk '{ t[NR] = $1 } END { printf "%.3f", t[int((NR + 1) / 2)] / 1e6 }'
}

declare -a names commands
names+=("volmar-report --figures"); commands+=("$report --tree $(printf '%q' "$dir") --figures")
names+=("du -s -x --apparent-size -l"); commands+=("du -s -x --apparent-size -l $(printf '%q' "$dir")")
if command -v ncdu >/dev/null; then
    names+=("ncdu -x -o /dev/null"); commands+=("ncdu -x -0 -o /dev/null $(printf '%q' "$dir")")
fi
if command -v gdu >/dev/null; then
    names+=("gdu -n -p -x"); commands+=("gdu -n -p -x $(printf '%q' "$dir")")
fi

echo "Baum: $dir   Läufe: $runs   ${pin[*]:+gebunden an CPUs $VOLMAR_BENCH_CPUS}"
volmar_time=""
for i in "${!names[@]}"; do
    t=$(eval "median_time ${commands[$i]}")
    [[ -z $volmar_time ]] && volmar_time=$t
    ratio=$(awk -v a="$t" -v b="$volmar_time" 'BEGIN { printf "%.2f", a / b }')
    printf '%-32s %8s s   Verhältnis zu VOLMAR %s\n' "${names[$i]}" "$t" "$ratio"
done

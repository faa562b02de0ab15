#!/bin/bash
# Sets VOLMAR's scans against du, ncdu and gdu (where installed) on the same
# tree with a warm cache, in one interleaved series: every round runs every
# program once, so that a change in the machine's load falls on all alike.
# The series runs twice: on all cores, and pinned to two (taskset -c 0,1).
# Prints for each program the median of RUNS rounds of its wall time, its CPU
# time (user and system) and its peak memory, each with its ratio to
# volmar-report's (above 1.0: more than VOLMAR).
#
#   bench/compare.sh DIR [RUNS]
#
# The programs: volmar-scan-bench --scan-only (the tree window's scan with
# the real progress dialog and event loop; once with the read-ahead, once
# reading in the scanner's thread as before it), volmar-report --figures,
# du -s -x --apparent-size -l, ncdu -x -0 -o /dev/null, gdu -n -x -p, and
# volmar-walk-floor: the floor of any scan on this machine, threads that
# list and look at every entry in no order and keep nothing.
#
# and the exports: volmar-report --export against ncdu's (ncdu -o is its
# export).
#
# VOLMAR_BIN names the folder of VOLMAR's programs (default: build/release/bin
# of this tree, else the newest build folder that has them). VOLMAR_BENCH_CPUS
# sets the processors of the pinned series (default 0,1). VOLMAR_BENCH_WORKERS
# adds a window scan with each of the given numbers of workers (e.g. "6 15").
# VOLMAR_BENCH_COLD=1 empties the page cache before every run (root only): a
# cold disk. VOLMAR_BENCH_PINNED=0 leaves out the pinned series.
# bench/latency.sh runs this on a FUSE drive that answers after a delay.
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
if [[ ! -x /usr/bin/time ]]; then
    echo "compare.sh: /usr/bin/time (Paket time) fehlt" >&2
    exit 2
fi

bin=${VOLMAR_BIN:-}
if [[ -z $bin && -x $here/build/release/bin/volmar-report ]]; then
    bin=$here/build/release/bin
fi
if [[ -z $bin ]]; then
    report=$(ls -t "$here"/build*/bin/volmar-report "$here"/build/*/bin/volmar-report 2>/dev/null | head -n 1 || true)
    bin=${report%/volmar-report}
fi
if [[ -z $bin || ! -x $bin/volmar-report || ! -x $bin/volmar-scan-bench ]]; then
    echo "compare.sh: volmar-report und volmar-scan-bench nicht gefunden; VOLMAR_BIN setzen" >&2
    exit 2
fi
cpus=${VOLMAR_BENCH_CPUS:-0,1}
cold=${VOLMAR_BENCH_COLD:-0}
if [[ $cold == 1 && ! -w /proc/sys/vm/drop_caches ]]; then
    echo "compare.sh: VOLMAR_BENCH_COLD=1 braucht root (/proc/sys/vm/drop_caches)" >&2
    exit 2
fi

quoted=$(printf '%q' "$dir")
names=() commands=()
add() { names+=("$1"); commands+=("$2"); }
add "volmar-report --figures" "$bin/volmar-report --tree $quoted --figures"
add "volmar-scan-bench (Fenster)" "$bin/volmar-scan-bench $quoted --scan-only"
add "volmar-scan-bench ein Faden" "$bin/volmar-scan-bench $quoted --scan-only --workers 1"
for workers in ${VOLMAR_BENCH_WORKERS:-}; do
    add "volmar-scan-bench $workers Arbeiter" "$bin/volmar-scan-bench $quoted --scan-only --workers $workers"
done
add "volmar-report --export" "$bin/volmar-report --tree $quoted --export /dev/null"
if [[ -x $bin/volmar-walk-floor ]]; then add "Boden (ungeordnet, parallel)" "$bin/volmar-walk-floor $quoted"; fi
add "du -s -x --apparent-size -l" "du -s -x --apparent-size -l $quoted"
if command -v ncdu >/dev/null; then add "ncdu -x -0 -o /dev/null" "ncdu -x -0 -o /dev/null $quoted"; fi
if command -v gdu >/dev/null; then add "gdu -n -x -p" "gdu -n -x -p $quoted"; fi

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
measure=$(mktemp)
trap 'rm -f "$measure"' EXIT

# Median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

series() {
    local label=$1
    shift
    local pin=("$@")
    declare -A wall cpu peak
    local round i
    for ((round = 0; round <= runs; round++)); do # round 0 warms the cache up
        for i in "${!names[@]}"; do
            if [[ $cold == 1 ]]; then
                sync
                echo 3 >/proc/sys/vm/drop_caches
            fi
            eval "/usr/bin/time -f '%e %U %S %M' -o \"\$measure\" ${pin[*]} ${commands[$i]}" >/dev/null 2>&1 || true
            ((round == 0)) && continue
            read -r w u s m <"$measure" || continue
            wall[$i]+="$w "
            cpu[$i]+="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }') "
            peak[$i]+="$m "
        done
    done
    echo
    echo "$label   Baum: $dir   Läufe: $runs (Mediane; Verhältnis zu volmar-report, über 1: mehr als VOLMAR)"
    printf '%-30s %9s %6s %9s %6s %10s %7s\n' "Programm" "Wand s" "x" "CPU s" "x" "Spitze MiB" "x"
    local w0 c0 p0
    for i in "${!names[@]}"; do
        local w c p
        w=$(tr ' ' '\n' <<<"${wall[$i]}" | grep . | median)
        c=$(tr ' ' '\n' <<<"${cpu[$i]}" | grep . | median)
        p=$(tr ' ' '\n' <<<"${peak[$i]}" | grep . | median)
        if ((i == 0)); then w0=$w c0=$c p0=$p; fi
        awk -v n="${names[$i]}" -v w="$w" -v c="$c" -v p="$p" -v w0="$w0" -v c0="$c0" -v p0="$p0" 'BEGIN {
            printf "%-30s %9.3f %6.2f %9.3f %6.2f %10.1f %7.2f\n", n, w, w / w0, c, (c0 > 0 ? c / c0 : 0), p / 1024, p / p0 }'
    done
}

echo "Kerne: $(nproc)$([[ $cold == 1 ]] && echo ", kalter Cache vor jedem Lauf")"
series "Alle Kerne"
if [[ ${VOLMAR_BENCH_PINNED:-1} != 0 ]] && command -v taskset >/dev/null; then
    series "Gebunden an CPUs $cpus" taskset -c "$cpus"
fi

#!/bin/bash
# Sets the du-like listing of volmar-report against its --figures and
# against du on the same tree with a warm cache, in one interleaved series:
# every round runs every command once, so that a change in the machine's
# load falls on all alike. Prints for each command the median of RUNS rounds
# of its wall time, its CPU time and its peak memory, each with its ratio to
# --figures, and checks that the listing's lines are du's and that the
# listing takes at most 1.2 times the wall time of --figures (exit 1 when
# not).
#
#   bench/du_listing.sh DIR [RUNS]
#
# The commands: volmar-report --tree DIR --figures; volmar-report -d 3 DIR,
# with -a, with -h; du -d 3 -h DIR. A tree of about a million files comes
# from volmar-make-tree DIR. VOLMAR_BIN names the folder of VOLMAR's
# programs (default: build/rel/bin, build/release/bin, else the newest build
# folder that has volmar-report).
set -euo pipefail

dir=${1:?"Aufruf: bench/du_listing.sh VERZEICHNIS [LÄUFE]"}
runs=${2:-5}
here=$(cd "$(dirname "$0")/.." && pwd)

if [[ ! -d $dir ]]; then
    echo "du_listing.sh: \"$dir\" ist kein Verzeichnis" >&2
    exit 2
fi
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "du_listing.sh: LÄUFE muss eine Zahl über 0 sein" >&2
    exit 2
fi
if [[ ! -x /usr/bin/time ]]; then
    echo "du_listing.sh: /usr/bin/time (Paket time) fehlt" >&2
    exit 2
fi
bin=${VOLMAR_BIN:-}
for candidate in "$here/build/rel/bin" "$here/build/release/bin"; do
    if [[ -z $bin && -x $candidate/volmar-report ]]; then bin=$candidate; fi
done
if [[ -z $bin ]]; then
    report=$(ls -t "$here"/build*/bin/volmar-report "$here"/build/*/bin/volmar-report 2>/dev/null | head -n 1 || true)
    bin=${report%/volmar-report}
fi
if [[ -z $bin || ! -x $bin/volmar-report ]]; then
    echo "du_listing.sh: volmar-report nicht gefunden; VOLMAR_BIN setzen" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The listing's numbers and paths are du's, line by line.
"$bin/volmar-report" -d 3 -h "$dir" | cut -f 1,3 | LC_ALL=C sort >"$work/ours"
du -d 3 -h "$dir" | LC_ALL=C sort >"$work/du"
if ! cmp -s "$work/ours" "$work/du"; then
    echo "du_listing.sh: die Zeilen von volmar-report -d 3 -h weichen von du -d 3 -h ab:" >&2
    diff "$work/du" "$work/ours" | head -n 20 >&2
    exit 1
fi

quoted=$(printf '%q' "$dir")
names=() commands=()
add() { names+=("$1"); commands+=("$2"); }
add "volmar-report --figures" "$bin/volmar-report --tree $quoted --figures"
add "volmar-report -d 3" "$bin/volmar-report -d 3 $quoted"
add "volmar-report -a -d 3" "$bin/volmar-report -a -d 3 $quoted"
add "volmar-report -h -d 3" "$bin/volmar-report -h -d 3 $quoted"
add "du -d 3 -h" "du -d 3 -h $quoted"

median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

declare -A wall cpu peak
for ((round = 0; round <= runs; round++)); do # round 0 warms the cache up
    for i in "${!names[@]}"; do
        eval "/usr/bin/time -f '%e %U %S %M' -o \"\$work/measure\" ${commands[$i]}" >/dev/null 2>&1 || true
        ((round == 0)) && continue
        read -r w u s m <"$work/measure" || continue
        wall[$i]+="$w "
        cpu[$i]+="$(awk -v u="$u" -v s="$s" 'BEGIN { print u + s }') "
        peak[$i]+="$m "
    done
done

echo "Kerne: $(nproc)   Baum: $dir   Läufe: $runs (Mediane; Verhältnis zu --figures)"
printf '%-26s %9s %6s %9s %6s %10s %7s\n' "Befehl" "Wand s" "x" "CPU s" "x" "Spitze MiB" "x"
status=0
for i in "${!names[@]}"; do
    w=$(tr ' ' '\n' <<<"${wall[$i]}" | grep . | median)
    c=$(tr ' ' '\n' <<<"${cpu[$i]}" | grep . | median)
    p=$(tr ' ' '\n' <<<"${peak[$i]}" | grep . | median)
    if ((i == 0)); then w0=$w c0=$c p0=$p; fi
    awk -v n="${names[$i]}" -v w="$w" -v c="$c" -v p="$p" -v w0="$w0" -v c0="$c0" -v p0="$p0" 'BEGIN {
        printf "%-26s %9.3f %6.2f %9.3f %6.2f %10.1f %7.2f\n", n, w, w / w0, c, (c0 > 0 ? c / c0 : 0), p / 1024, p / p0 }'
    if [[ ${names[$i]} == "volmar-report -"* ]] && awk -v w="$w" -v w0="$w0" 'BEGIN { exit !(w > 1.2 * w0) }'; then
        echo "du_listing.sh: ${names[$i]} braucht mehr als das 1,2fache von --figures" >&2
        status=1
    fi
done
exit $status

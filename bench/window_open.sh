#!/bin/bash
# The opening of a drive in the real window program against the report's
# scan of the same drive: a FUSE file system of the test fixture
# (volmar-fuse-fixture) that answers every request after a delay, as a
# network share does. Needs root (to mount), Xvfb, xdotool and xev.
#
#   bench/window_open.sh [MICROSECONDS] [RUNS]
#
# The tree: 4 levels, 10 directories in each directory above the last and
# 20 files in each (1,111 directories, 22,220 files); MICROSECONDS defaults
# to 1000, RUNS to 5. Each run, in turn:
# - `volmar-report --figures --tree DRIVE`, timed from its start to its end;
# - the program `volmar` on an X server of its own (Xvfb, xcb), on a machine
#   file whose one drive is the mount; a second after its main window shows,
#   a double-click on the drive's row, timed from the second click until
#   the progress dialog is unmapped, which the tree window hides once the
#   scan is done and its tree, figures and path are set, and the tree
#   window is mapped, which it is only then. xev reports the windows mapped
#   and unmapped from before the click on; each is timed as its report
#   comes and told by its name.
# Prints every time, the medians and their ratio. Both programs run on the
# cores VOLMAR_BENCH_CORES names (default 2-14), the fixture too.
# VOLMAR_BIN names the folder of the programs (default build/release/bin);
# VOLMAR_BENCH_SETTLE the seconds between the main window's showing and the
# double-click (default 1), VOLMAR_BENCH_KEY=1 opens by Return instead;
# VOLMAR_BENCH_DUMP=1 prints each window mapped and unmapped in a run, with
# its seconds since the click.
set -uo pipefail

usage() {
    echo "Aufruf: bench/window_open.sh [MIKROSEKUNDEN] [DURCHLÄUFE]" >&2
    exit 2
}
micros=${1:-1000}
runs=${2:-5}
[[ $micros =~ ^[0-9]+$ && $runs =~ ^[1-9][0-9]*$ ]] || usage
[[ $# -le 2 ]] || usage
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${VOLMAR_BIN:-$here/build/release/bin}
cores=${VOLMAR_BENCH_CORES:-2-14}
for program in volmar volmar-report volmar-fuse-fixture; do
    if [[ ! -x $bin/$program ]]; then
        echo "window_open.sh: $bin/$program fehlt (mit den Tests und libfuse3-dev bauen)" >&2
        exit 2
    fi
done
if [[ $(id -u) != 0 ]]; then
    echo "window_open.sh: braucht root, um ein FUSE-Dateisystem einzuhängen" >&2
    exit 2
fi
for tool in Xvfb xdotool xev stdbuf timeout taskset; do
    if ! command -v "$tool" >/dev/null; then
        echo "window_open.sh: $tool fehlt" >&2
        exit 2
    fi
done

work=$(mktemp -d)
drive=$work/drive
mkdir "$drive"
server='' xvfb='' app='' watch=''
stop() { # PID: ends a process of this script and waits for it
    [[ -n $1 ]] || return 0
    kill "$1" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}
cleanup() {
    stop "$watch"
    stop "$app"
    stop "$xvfb"
    umount -l "$drive" 2>/dev/null
    stop "$server"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM
fail() {
    echo "window_open.sh: $*" >&2
    exit 1
}

"$bin/volmar-fuse-fixture" latency "$micros" 10 4 20 "$drive" 2>"$work/fixture.log" &
server=$!
mountline=
for _ in $(seq 100); do
    mountline=$(grep " $drive " /proc/self/mountinfo) && break
    sleep 0.1
done
[[ -n $mountline ]] || fail "das Laufwerk ist nicht eingehängt"

# The machine: the mount as the kernel lists it, with a volume's answers.
cat >"$work/machine.txt" <<EOF
mount $mountline
volume $drive 100000000000 50000000000 4096 reached=${mountline%% *} label=LATENZ
EOF

rm -f "$work/display"
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
number=
read -r -t 60 number <"$work/display"
[[ -n $number ]] || fail "Xvfb startet nicht"
export DISPLAY=":$number"
export QT_QPA_PLATFORM=xcb

now() { echo "$EPOCHREALTIME"; }
row_y=${VOLMAR_BENCH_ROW_Y:-82} # the middle of the first row, in the window
settle=${VOLMAR_BENCH_SETTLE:-1} # seconds from the main window to the click
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }

# Reads xev's report of the root window's children and prints a line
# "SECONDS KIND WINDOW" for each mapping and unmapping, timed as it comes.
stamp() {
    local line kind='' time=''
    while IFS= read -r line; do
        case $line in
        MapNotify* | UnmapNotify*) kind=${line%% *} time=$EPOCHREALTIME ;;
        *"window 0x"*)
            if [[ -n $kind ]]; then
                line=${line##*window }
                echo "$time $kind ${line%%,*}"
                kind=''
            fi
            ;;
        esac
    done
}

# Waits until the scan is over and the tree window on the screen, and sets
# `end` to that time: the later of the progress dialog's unmapping and the
# tree window's mapping (the window scans before it is mapped, so that it
# appears with its tree). Each window is told by its name, which it keeps.
# Fails after 120 s.
wait_opening_end() {
    local seen=0 time kind window name gone='' shown=''
    end=''
    for _ in $(seq 24000); do
        while read -r time kind window; do
            seen=$((seen + 1))
            name=$(xprop -id "$window" WM_NAME 2>/dev/null)
            if [[ $kind == UnmapNotify && $name == *'"Bearbeite Laufwerk'* ]]; then
                gone=$time
            elif [[ $kind == MapNotify && $name == *'"Baumdarstellung"'* ]]; then
                shown=$time
            fi
            if [[ -n $gone && -n $shown ]]; then
                end=$gone
                [[ ${shown%.*}${shown#*.} -gt ${gone%.*}${gone#*.} ]] && end=$shown
                return 0
            fi
        done < <(tail -n +$((seen + 1)) "$work/events")
        sleep 0.005
    done
    fail "das Einlesen endet nicht in 120 s"
}

# One opening in the window program; sets `result` to its seconds.
window_run() {
    VOLMAR_MACHINE_FILE=$work/machine.txt taskset -c "$cores" "$bin/volmar" >"$work/volmar.log" 2>&1 &
    app=$!
    local main
    main=$(timeout 60 xdotool search --sync --onlyvisible --name '^VOLMAR V1\.00  ' 2>/dev/null | head -n1)
    [[ -n $main ]] || { cat "$work/volmar.log" >&2; fail "kein Hauptfenster"; }
    # The windows shown from now on, with the time each is mapped and
    # unmapped: the dialog may come and go between two looks.
    rm -f "$work/events.fifo"
    mkfifo "$work/events.fifo"
    : >"$work/events"
    stamp <"$work/events.fifo" >"$work/events" &
    stdbuf -oL xev -root -event substructure >"$work/events.fifo" 2>/dev/null &
    watch=$!
    sleep "$settle" # as a user would: the window is up and painted, the drive listed
    # A double-click on the drive's row (the first of the standard drives),
    # timed from its second click, which opens the drive; with
    # VOLMAR_BENCH_KEY=1 a click and Return, timed from the key.
    xdotool mousemove --window "$main" 120 "$row_y"
    local start
    if [[ ${VOLMAR_BENCH_KEY:-0} == 1 ]]; then
        xdotool click 1
        sleep 0.3
        start=$(now)
        xdotool key --clearmodifiers Return
    else
        sleep 0.3
        xdotool click 1
        start=$(now)
        xdotool click 1
    fi
    wait_opening_end
    if [[ -n ${VOLMAR_BENCH_DUMP:-} ]]; then
        sleep 1
        while read -r time kind window; do
            echo "$(elapsed "$start" "$time") $kind $window $(xprop -id "$window" WM_NAME 2>/dev/null)"
        done <"$work/events" >&2
    fi
    stop "$watch" # the stamping ends with the pipe
    watch=''
    stop "$app"
    app=''
    result=$(elapsed "$start" "$end")
}

# One scan of the report; sets `result` to its seconds.
report_run() {
    local start end
    start=$(now)
    timeout 120 taskset -c "$cores" "$bin/volmar-report" --figures --tree "$drive" >/dev/null \
        || fail "volmar-report scheitert"
    end=$(now)
    result=$(elapsed "$start" "$end")
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (v[int((NR + 1) / 2)] + v[int(NR / 2) + 1]) / 2 }'; }

echo "Laufwerk mit $micros µs je Anfrage: $drive (Kerne $cores)"
: >"$work/window" && : >"$work/report"
for run in $(seq "$runs"); do
    report_run
    r=$result
    window_run
    w=$result
    echo "$r" >>"$work/report"
    echo "$w" >>"$work/window"
    printf 'Durchlauf %d: volmar-report %.3f s, Fenster %.3f s\n' "$run" "$r" "$w"
done
r=$(median <"$work/report")
w=$(median <"$work/window")
printf 'Median über %d Durchläufe: volmar-report %.3f s, Fenster %.3f s, Verhältnis %.2f\n' \
    "$runs" "$r" "$w" "$(awk -v a="$w" -v b="$r" 'BEGIN { print a / b }')"

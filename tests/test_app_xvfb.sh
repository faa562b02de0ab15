#!/usr/bin/env bash
# Starts the real program in an X server (Xvfb) on a machine of the test's own
# (a machine file, see drives/machine_file.h), so that the drives of the host
# and their changes do not matter:
# - on a 1024x768 screen it shows its 769x539 main window with the machine's
#   drives and ends with exit code 0 at once when closed, though one of the
#   machine's volumes never answers;
# - with drives of 99 TB and labels of 32 characters the window grows just
#   enough for its columns and stays on the screen;
# - named a saved scan, it opens the tree window on it with the main window
#   behind it;
# - on an 800x599 screen it shows the refusal message, no window, and exits 0.
# Every step waits for what it needs (the X server's display number, the
# window, the end of the program); the timeouts only turn a hang into a failure.
set -u
volmar=$1
for tool in Xvfb xdotool timeout; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid=
app=
cleanup() {
    [ -n "$app" ] && kill -9 "$app" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# A machine whose figures fit the window as it was laid out, with a RAM drive
# and a network drive that never answers its size query.
cat >"$work/machine.txt" <<'EOF'
mount 28 1 254:0 / / rw,relatime - ext4 /dev/vda rw
mount 40 28 8:17 / /home rw,relatime - ext4 /dev/sdb1 rw
mount 41 28 0:50 / /tmp rw - tmpfs tmpfs rw
mount 42 28 0:60 / /mnt/nas rw - nfs4 nas:/share rw
volume / 20000000000 5000000000 4096 label=SYSTEM
volume /home 50000000000 40000000000 4096 label=DATEN
volume /tmp 8000000000 7999000000 4096
volume /mnt/nas 1000000000 1000000000 1024 hang label=NAS
EOF

# Drives of 99 TB with labels of 32 characters, on all three pages.
cat >"$work/big.txt" <<'EOF'
mount 28 1 254:0 / / rw,relatime - ext4 /dev/vda rw
mount 40 28 8:17 / /srv/a rw - xfs /dev/sdb1 rw
mount 41 28 8:33 / /srv/b rw - xfs /dev/sdc1 rw
mount 42 28 0:60 / /mnt/nas rw - nfs4 nas:/share rw
mount 43 28 8:49 / /media/usb rw - exfat /dev/sdd1 rw
volume / 98999999999999 1 4096 label=Systemplatte mit langem Etikett!
volume /srv/a 99999999999999 99999999999999 2097152 label=WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW
volume /srv/b 99999999999999 49999999999999 65536 label=Ärger über Größe der Datenträger
volume /mnt/nas 99999999999999 12345678901234 1048576 label=Netzwerkfreigabe der Abteilung 7
volume /media/usb 99999999999999 3 131072 removable label=USB-Stick mit zweiunddreißig Zz.
EOF

# start_x WIDTHxHEIGHT: starts an X server on a free display and waits until
# it tells its display number, which it does once it accepts clients.
start_x() {
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    rm -f "$work/display"
    mkfifo "$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local number=
    read -r -t 60 number <"$work/display" || true
    [ -n "$number" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
    export DISPLAY=":$number"
}

# wait_window NAME-REGEX: waits until a visible window of that name exists
# and prints its id.
wait_window() {
    timeout 60 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n1
}

# wait_end SECONDS: waits until the program ends and sets `code` to its exit
# code; ends it and fails when it is still there after SECONDS.
wait_end() {
    sleep "$1" &
    local dog=$! ended=
    wait -n -p ended "$app" "$dog"
    code=$?
    if [ "$ended" != "$app" ]; then
        kill -9 "$app" 2>/dev/null
        wait "$app" 2>/dev/null
        app=
        fail "$2"
    fi
    kill "$dog" 2>/dev/null
    wait "$dog" 2>/dev/null
    app=
}

unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

# A screen high enough: the main window lists the machine's drives, and it
# ends at once when closed although the network drive still hangs.
start_x 1024x768
VOLMAR_MACHINE_FILE="$work/machine.txt" "$volmar" >"$work/run1.log" 2>&1 &
app=$!
main=$(wait_window '^VOLMAR V1\.00  ')
[ -n "$main" ] || { cat "$work/run1.log"; fail "no main window"; }
geometry=$(xdotool getwindowgeometry "$main")
echo "$geometry" | grep -q 'Geometry: 769x539' || fail "main window is not 769x539: $geometry"
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers alt+t
wait_end 15 "closing the main window did not end the program at once"
[ "$code" -eq 0 ] || { cat "$work/run1.log"; fail "exit code $code after closing"; }

# Big drives: every column is shown whole, so the window is wider, but it
# stays centred and on the 1024x768 screen.
VOLMAR_MACHINE_FILE="$work/big.txt" "$volmar" >"$work/run2.log" 2>&1 &
app=$!
main=$(wait_window '^VOLMAR V1\.00  ')
[ -n "$main" ] || { cat "$work/run2.log"; fail "no main window with big drives"; }
eval "$(xdotool getwindowgeometry --shell "$main")"
[ "$WIDTH" -gt 769 ] || fail "the window did not grow for big drives: ${WIDTH}x${HEIGHT}"
[ "$X" -ge 0 ] && [ $((X + WIDTH)) -le 1024 ] && [ "$Y" -ge 0 ] && [ $((Y + HEIGHT)) -le 768 ] \
    || fail "the window left the screen: ${WIDTH}x${HEIGHT}+$X+$Y"
centre=$((X + WIDTH / 2))
[ "$centre" -ge 500 ] && [ "$centre" -le 524 ] || fail "the window is not centred: ${WIDTH}x${HEIGHT}+$X+$Y"
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers alt+t
wait_end 15 "closing the main window with big drives did not end the program"
[ "$code" -eq 0 ] || { cat "$work/run2.log"; fail "exit code $code after closing"; }

# A saved scan named on the command line: the tree window opens on it, with
# the main window behind it; closing the main window ends the program.
cat >"$work/saved.json" <<'EOF'
[1,2,{"progname":"volmar-report","progver":"1.00","timestamp":1,"volmar_cluster_size":4096},
[{"name":"/nowhere/saved"},[{"name":"a"},{"name":"f","asize":5000}]]]
EOF
VOLMAR_MACHINE_FILE="$work/machine.txt" "$volmar" "$work/saved.json" >"$work/run4.log" 2>&1 &
app=$!
tree=$(wait_window '^Baumdarstellung$')
[ -n "$tree" ] || { cat "$work/run4.log"; fail "no tree window for the saved scan"; }
main=$(wait_window '^VOLMAR V1\.00  ')
[ -n "$main" ] || { cat "$work/run4.log"; fail "no main window behind the saved scan's tree window"; }
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers alt+t
wait_end 15 "closing the main window with a saved scan open did not end the program"
[ "$code" -eq 0 ] || { cat "$work/run4.log"; fail "exit code $code after closing"; }

# A screen 599 pixels high: the refusal, no main window, exit code 0.
start_x 800x599
VOLMAR_MACHINE_FILE="$work/machine.txt" "$volmar" >"$work/run3.log" 2>&1 &
app=$!
box=$(wait_window '^Information$')
[ -n "$box" ] || { cat "$work/run3.log"; fail "no refusal message"; }
if xdotool search --onlyvisible --name '^VOLMAR V1\.00' >/dev/null 2>&1; then
    fail "a main window was created on a small screen"
fi
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key --clearmodifiers Return
wait_end 10 "the program did not end after the refusal"
[ "$code" -eq 0 ] || fail "exit code $code after the refusal"
echo "PASS"

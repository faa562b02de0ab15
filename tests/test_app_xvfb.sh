#!/usr/bin/env bash
# Starts the real program in an X server (Xvfb): on a 1024x768 screen it shows
# its main window with the real drives and ends with exit code 0 when closed;
# on an 800x599 screen it shows the refusal message, no window, and exits 0.
set -u
volmar=$1
for tool in Xvfb xdotool; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# start_x WIDTHxHEIGHT: starts an X server on a free display.
start_x() {
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null && wait "$xvfb_pid" 2>/dev/null
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 "$1x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    export DISPLAY=":$(head -n1 "$work/display")"
    : >"$work/display"
}

# wait_window NAME-REGEX: prints the id of the first window with that name.
wait_window() {
    for _ in $(seq 200); do
        id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1)
        [ -n "$id" ] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

unset QT_QPA_PLATFORM
export QT_QPA_PLATFORM=xcb
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}

# A screen high enough: the main window lists the drives.
start_x 1024x768
"$volmar" >"$work/run1.log" 2>&1 &
app=$!
main=$(wait_window '^VOLMAR V1\.00  ') || { cat "$work/run1.log"; fail "no main window"; }
geometry=$(xdotool getwindowgeometry "$main")
echo "$geometry" | grep -q 'Geometry: 769x539' || fail "main window is not 769x539: $geometry"
xdotool windowfocus --sync "$main" 2>/dev/null || true
xdotool key --clearmodifiers alt+t
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then kill "$app"; fail "closing the main window did not end the program"; fi
wait "$app"; code=$?
[ "$code" -eq 0 ] || { cat "$work/run1.log"; fail "exit code $code after closing"; }

# A screen 599 pixels high: the refusal, no main window, exit code 0.
start_x 800x599
"$volmar" >"$work/run2.log" 2>&1 &
app=$!
box=$(wait_window '^Information$') || { cat "$work/run2.log"; fail "no refusal message"; }
if xdotool search --onlyvisible --name '^VOLMAR V1\.00' >/dev/null 2>&1; then
    fail "a main window was created on a small screen"
fi
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key --clearmodifiers Return
for _ in $(seq 100); do kill -0 "$app" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app" 2>/dev/null; then kill "$app"; fail "the program did not end after the refusal"; fi
wait "$app"; code=$?
[ "$code" -eq 0 ] || fail "exit code $code after the refusal"
echo "PASS"

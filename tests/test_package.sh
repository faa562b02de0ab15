#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user's system
# gets: the programs and VOLMAR.TXT in lib/volmar, nothing but relative links
# to the programs in bin/, a valid desktop entry with its icon in every size,
# valid AppStream metadata, manual pages that render; then builds the Debian
# package (where dpkg-deb is present) and checks its contents and dependencies.
set -u
build=$1
for tool in desktop-file-validate appstreamcli man file; do
    if ! command -v "$tool" >/dev/null; then
        echo "SKIP: $tool is not installed (scripts/test.sh installs it)"
        exit 77
    fi
done

work=$(mktemp -d)
xvfb_pid=
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# check_documentation ROOT: the installed program, started through its link
# in an X server, shows VOLMAR.TXT from the program folder when the user
# clicks "Dokumentation" (the file it opens is watched with strace).
check_documentation() {
    local root=$1 tool main
    for tool in Xvfb xdotool strace; do
        if ! command -v "$tool" >/dev/null; then
            echo "NOTE: $tool is not installed: the documentation viewer is not checked"
            return 0
        fi
    done
    exec 3>"$work/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb_pid=$!
    exec 3>&-
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    [ -s "$work/display" ] || fail "Xvfb did not start"
    DISPLAY=":$(head -n1 "$work/display")" QT_QPA_PLATFORM=xcb \
        strace -f -e trace=openat -o "$work/strace.log" "$root/bin/volmar" >"$work/volmar.log" 2>&1 &
    app_pid=$!
    for _ in $(seq 200); do
        main=$(DISPLAY=":$(head -n1 "$work/display")" xdotool search --onlyvisible --name '^VOLMAR V1\.00' 2>/dev/null | head -n1)
        [ -n "$main" ] && break
        sleep 0.1
    done
    [ -n "$main" ] || { cat "$work/volmar.log"; fail "the installed volmar shows no main window"; }
    # The "Dokumentation" button, in the main window's own coordinates.
    DISPLAY=":$(head -n1 "$work/display")" xdotool mousemove --window "$main" 372 512 click 1
    for _ in $(seq 100); do
        grep -q 'VOLMAR\.TXT' "$work/strace.log" 2>/dev/null && break
        sleep 0.1
    done
    # End the traced program itself; strace then ends with it.
    local traced
    traced=$(pgrep -P "$app_pid" | head -n1)
    [ -n "$traced" ] && kill "$traced" 2>/dev/null
    for _ in $(seq 100); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$app_pid" 2>/dev/null && kill -KILL "$app_pid" 2>/dev/null
    wait "$app_pid" 2>/dev/null
    app_pid=
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
    xvfb_pid=
    grep -E "openat\(AT_FDCWD, \"$root/lib/volmar/VOLMAR\.TXT\", [^)]*\) = [0-9]+\$" "$work/strace.log" >/dev/null \
        || fail "the viewer did not open $root/lib/volmar/VOLMAR.TXT: $(grep VOLMAR.TXT "$work/strace.log")"
}

# check_tree ROOT: the checks of an installed tree below ROOT (a prefix).
check_tree() {
    local root=$1 entry target
    [ -x "$root/lib/volmar/volmar" ] || fail "lib/volmar/volmar missing in $root"
    [ -x "$root/lib/volmar/volmar-report" ] || fail "lib/volmar/volmar-report missing in $root"
    # The helper that asks a drive's questions with a time limit lies beside
    # the programs, which look for it there.
    [ -x "$root/lib/volmar/volmar-ask" ] || fail "lib/volmar/volmar-ask missing in $root"
    [ -f "$root/lib/volmar/VOLMAR.TXT" ] || fail "VOLMAR.TXT is not beside the programs in $root"
    [ "$(ls -A "$root/bin" | sort | tr '\n' ' ')" = "volmar volmar-report " ] \
        || fail "bin/ holds more than the two programs: $(ls -A "$root/bin")"
    for entry in "$root"/bin/*; do
        [ -L "$entry" ] || fail "$entry is no symbolic link"
        target=$(readlink "$entry")
        case "$target" in
            /*) fail "$entry links to the absolute path $target" ;;
        esac
        [ "$target" = "../lib/volmar/$(basename "$entry")" ] || fail "$entry links to $target"
        [ -x "$entry" ] || fail "$entry does not lead to a program"
    done
    [ "$("$root/bin/volmar-report" --version)" = "volmar-report 1.00" ] || fail "bin/volmar-report does not run"

    local desktop=$root/share/applications/invalid.ostheide.volmar.desktop
    [ -f "$desktop" ] || fail "no desktop entry"
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
    grep -qx 'Icon=volmar' "$desktop" || fail "the desktop entry names another icon"
    grep -qx 'Comment=Zeigt, wie voll die Laufwerke sind und wo der Platz bleibt' "$desktop" \
        || fail "the desktop entry has no German comment"
    grep -q '^Categories=System;' "$desktop" || fail "the desktop entry is no system utility"

    local size png
    [ -f "$root/share/icons/hicolor/scalable/apps/volmar.svg" ] || fail "no scalable icon"
    for size in 16 22 24 32 48 64 128 256; do
        png=$root/share/icons/hicolor/${size}x${size}/apps/volmar.png
        file "$png" | grep -q "PNG image data, $size x $size," || fail "$png is no PNG of $size pixels"
    done

    local metainfo=$root/share/metainfo/invalid.ostheide.volmar.metainfo.xml
    appstreamcli validate --no-net "$metainfo" || fail "appstreamcli rejects the metadata"
    grep -q '<summary xml:lang="de">' "$metainfo" || fail "the metadata has no German summary"
    grep -q '<p xml:lang="de">' "$metainfo" || fail "the metadata has no German description"
    grep -q '<launchable type="desktop-id">invalid.ostheide.volmar.desktop</launchable>' "$metainfo" \
        || fail "the metadata does not name the desktop entry"

    local page
    for page in volmar volmar-report; do
        [ -f "$root/share/man/man1/$page.1.gz" ] || fail "no manual page $page(1)"
        LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" \
            >"$work/$page.txt" 2>"$work/$page.err" || fail "man cannot show $page(1)"
        [ ! -s "$work/$page.err" ] || fail "$page(1) renders with warnings: $(cat "$work/$page.err")"
        grep -q 'BESCHREIBUNG' "$work/$page.txt" || fail "$page(1) is not the German page"
        grep -q 'RÜCKGABEWERT' "$work/$page.txt" || fail "$page(1) gives no exit codes"
    done
    grep -q 'Falscher *Aufruf' "$work/volmar-report.txt" || fail "volmar-report(1) does not explain exit code 2"
}

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log"; fail "cmake --install failed"; }
check_tree "$work/prefix"
check_documentation "$work/prefix"
echo "installation: ok"

if ! command -v dpkg-deb >/dev/null || ! command -v dpkg-shlibdeps >/dev/null; then
    echo "NOTE: dpkg-deb or dpkg-shlibdeps missing (package dpkg-dev): no Debian package built"
    exit 0
fi
(cd "$build" && cpack -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
deb=$(ls "$work"/deb/volmar_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "cpack made no package"
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6core6 libqt6widgets6 libmount1 qt6-qpa-plugins qt6-translations-l10n fonts-dejavu-core; do
    case ", $depends," in
        *", $dependency"[\ ,]*) ;;
        *) fail "the package does not depend on $dependency: $depends" ;;
    esac
done
dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb cannot unpack the package"
[ "$(ls -A "$work/unpacked")" = "usr" ] || fail "the package installs outside /usr: $(ls -A "$work/unpacked")"
check_tree "$work/unpacked/usr"
echo "package: ok ($depends)"

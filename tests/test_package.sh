#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks what a user's system
# gets: the programs and VOLMAR.TXT in lib/volmar, nothing but relative links
# to the programs in bin/, a valid desktop entry with its icon in every size,
# valid AppStream metadata, manual pages that render; then builds the two
# Debian packages (where dpkg-deb is present) from an optimised build, as the
# README does, and checks their contents, dependencies, hardening and
# documentation, and runs lintian on them where it is installed.
set -u
build=$1
source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "FAIL: no project version in $build/CMakeCache.txt"; exit 1; }
for tool in desktop-file-validate update-mime-database appstreamcli man file; do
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
    [ "$("$root/bin/volmar-report" --version)" = "volmar-report $version" ] || fail "bin/volmar-report does not run"

    local desktop=$root/share/applications/invalid.ostheide.volmar.desktop
    [ -f "$desktop" ] || fail "no desktop entry"
    desktop-file-validate "$desktop" || fail "desktop-file-validate rejects the desktop entry"
    grep -qx 'Icon=volmar' "$desktop" || fail "the desktop entry names another icon"
    grep -qx 'Comment=Zeigt, wie voll die Laufwerke sind und was den Platz belegt' "$desktop" \
        || fail "the desktop entry has no German comment"
    grep -q '^Categories=System;' "$desktop" || fail "the desktop entry is no system utility"
    grep -qx 'Exec=volmar %f' "$desktop" || fail "the desktop entry does not hand a file to the program"
    grep -qx 'MimeType=application/x-ncdu-export;' "$desktop" || fail "the desktop entry opens no saved scans"

    # The type of saved scans: a database made of it alone (beside the
    # system's freedesktop.org types) knows VOLMAR's, ncdu's and gdu's
    # exports by their first bytes and nothing else by them.
    local mime=$root/share/mime/packages/invalid.ostheide.volmar.xml
    [ -f "$mime" ] || fail "no type of saved scans"
    mkdir -p "$work/mime/packages"
    cp "$mime" "$work/mime/packages/"
    [ -f /usr/share/mime/packages/freedesktop.org.xml ] && cp /usr/share/mime/packages/freedesktop.org.xml "$work/mime/packages/"
    XDG_DATA_HOME=$work XDG_DATA_DIRS=$work update-mime-database "$work/mime" 2>"$work/mime.err" \
        || fail "update-mime-database rejects the type: $(cat "$work/mime.err")"
    [ -s "$work/mime.err" ] && fail "update-mime-database warns: $(cat "$work/mime.err")"
    grep -q '^application/x-ncdu-export' "$work/mime/types" || fail "the database lacks the type of saved scans"
    grep -q 'application/x-ncdu-export' "$work/mime/magic" || fail "the type of saved scans has no magic"
    if command -v xdg-mime >/dev/null; then
        printf '[1,2,{"progname":"ncdu","progver":"2.3"},\n[{"name":"/srv"}]]\n' >"$work/scan.json"
        printf '[1,2,3]\n' >"$work/numbers.json"
        [ "$(XDG_DATA_HOME=$work XDG_DATA_DIRS=$work xdg-mime query filetype "$work/scan.json")" = application/x-ncdu-export ] \
            || fail "a saved scan is not known as one"
        [ "$(XDG_DATA_HOME=$work XDG_DATA_DIRS=$work xdg-mime query filetype "$work/numbers.json")" != application/x-ncdu-export ] \
            || fail "any JSON array passes for a saved scan"
    fi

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
    grep -q "<release version=\"$version\"" "$metainfo" || fail "the metadata names another version than $version"

    local page
    for page in volmar volmar-report; do
        [ -f "$root/share/man/man1/$page.1.gz" ] || fail "no manual page $page(1)"
        LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" \
            >"$work/$page.txt" 2>"$work/$page.err" || fail "man cannot show $page(1)"
        [ ! -s "$work/$page.err" ] || fail "$page(1) renders with warnings: $(cat "$work/$page.err")"
        grep -q 'BESCHREIBUNG' "$work/$page.txt" || fail "$page(1) is not the German page"
        grep -q 'RÜCKGABEWERT' "$work/$page.txt" || fail "$page(1) gives no exit codes"
        grep -q "VOLMAR $version" "$work/$page.txt" || fail "$page(1) names another version than $version"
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

# The packages come from an optimised build without sanitizers, as the
# README makes them; a sanitizer build gets one of its own beside it, built
# again only where the sources changed.
package_build=$build
if grep -Eq '^VOLMAR_SANITIZE:BOOL=ON|^CMAKE_CXX_FLAGS:STRING=.*-fsanitize|^CMAKE_BUILD_TYPE:STRING=Debug' \
    "$build/CMakeCache.txt"; then
    package_build=$build/release-package
    cmake -S "$source" -B "$package_build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DVOLMAR_BUILD_TESTS=OFF -DVOLMAR_BUILD_BENCH=OFF >"$work/configure.log" 2>&1 \
        || { cat "$work/configure.log"; fail "the release build cannot be configured"; }
    cmake --build "$package_build" -j 2 >"$work/build.log" 2>&1 \
        || { tail -n 40 "$work/build.log"; fail "the release build failed"; }
fi
(cd "$package_build" && cpack -G DEB -B "$work/deb") >"$work/cpack.log" 2>&1 \
    || { cat "$work/cpack.log"; fail "cpack -G DEB failed"; }
report_deb=$work/deb/volmar-report_${version}_amd64.deb
app_deb=$work/deb/volmar_${version}_amd64.deb
[ -f "$report_deb" ] && [ -f "$app_deb" ] || fail "cpack did not make the two packages: $(ls "$work/deb")"

# has_dependency FIELD-VALUE PACKAGE: whether the list names the package.
has_dependency() {
    case ", $1," in *", $2"[\ ,]*) return 0 ;; esac
    return 1
}
report_depends=$(dpkg-deb -f "$report_deb" Depends)
for dependency in libqt6core6 libmount1 zlib1g libzstd1; do
    has_dependency "$report_depends" "$dependency" || fail "volmar-report does not depend on $dependency: $report_depends"
done
# The report needs Qt Core alone: nothing of a window system, no sanitizer.
for dependency in libqt6gui6 libqt6widgets6 libqt6printsupport6 qt6-qpa-plugins libasan8 libubsan1; do
    has_dependency "$report_depends" "$dependency" && fail "volmar-report depends on $dependency: $report_depends"
done
app_depends=$(dpkg-deb -f "$app_deb" Depends)
for dependency in "volmar-report (= $version)" libqt6core6 libqt6widgets6 libmount1 qt6-qpa-plugins \
    qt6-translations-l10n fonts-dejavu-core; do
    has_dependency "$app_depends" "$dependency" || fail "volmar does not depend on $dependency: $app_depends"
done
[ "$(dpkg-deb -f "$app_deb" Recommends)" = "qt6-wayland" ] || fail "volmar does not recommend qt6-wayland"

# contents DEB: the package's files and links, one path a line.
contents() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort; }
[ "$(contents "$report_deb" | tr '\n' ' ')" = "usr/bin/volmar-report usr/lib/volmar/volmar-ask usr/lib/volmar/volmar-report \
usr/share/doc/volmar-report/changelog.gz usr/share/doc/volmar-report/copyright \
usr/share/lintian/overrides/volmar-report usr/share/man/man1/volmar-report.1.gz " ] \
    || fail "volmar-report holds other files: $(contents "$report_deb" | tr '\n' ' ')"
contents "$app_deb" >"$work/app.contents"
for path in usr/bin/volmar usr/lib/volmar/volmar usr/lib/volmar/VOLMAR.TXT \
    usr/share/applications/invalid.ostheide.volmar.desktop usr/share/metainfo/invalid.ostheide.volmar.metainfo.xml \
    usr/share/mime/packages/invalid.ostheide.volmar.xml usr/share/icons/hicolor/scalable/apps/volmar.svg usr/share/man/man1/volmar.1.gz \
    usr/share/doc/volmar/copyright usr/share/doc/volmar/changelog.gz; do
    grep -qx "$path" "$work/app.contents" || fail "volmar lacks $path"
done
grep -Eq 'volmar-(report|ask)' "$work/app.contents" && fail "volmar holds files of volmar-report: $(grep volmar-report "$work/app.contents")"

for deb in "$report_deb" "$app_deb"; do
    dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb cannot unpack $deb"
done
[ "$(ls -A "$work/unpacked")" = "usr" ] || fail "the packages install outside /usr: $(ls -A "$work/unpacked")"
check_tree "$work/unpacked/usr"

# Each package's documentation: the licence in Debian's machine-readable
# form, the changelog compressed and naming this version.
for package in volmar volmar-report; do
    doc=$work/unpacked/usr/share/doc/$package
    head -n1 "$doc/copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
        || fail "$package's copyright is not in the machine-readable form"
    grep -qx 'License: Expat' "$doc/copyright" || fail "$package's copyright names no MIT (Expat) licence"
    gzip -cd "$doc/changelog.gz" | head -n1 | grep -q "^volmar ($version) " \
        || fail "$package's changelog does not begin with version $version"
done

# Both programs stripped of symbols and of the compilers' notes, and built
# hardened: position-independent, relocations read-only and bound at start,
# a protected stack, the checked string and memory functions.
for program in volmar volmar-report volmar-ask; do
    binary=$work/unpacked/usr/lib/volmar/$program
    file "$binary" | grep -q ', stripped' || fail "$program is not stripped"
    readelf -SW "$binary" | grep -Eq ' \.comment | \.note ' && fail "$program keeps its .comment or .note section"
    readelf -hW "$binary" | grep -q 'DYN (Position-Independent Executable' || fail "$program is not position-independent"
    readelf -dW "$binary" | grep -q 'BIND_NOW' || fail "$program is not linked with -z now"
    readelf -lW "$binary" | grep -q 'GNU_RELRO' || fail "$program is not linked with -z relro"
    readelf --dyn-syms -W "$binary" | grep -q '__stack_chk_fail' || fail "$program has no stack protector"
    # The helper calls no C library function that has a checked form.
    [ "$program" = volmar-ask ] || readelf --dyn-syms -W "$binary" | grep -q '_chk@' \
        || fail "$program is not built with _FORTIFY_SOURCE"
done

if command -v lintian >/dev/null; then
    lintian --fail-on error,warning "$report_deb" "$app_deb" >"$work/lintian.log" 2>&1 \
        || { cat "$work/lintian.log"; fail "lintian finds errors or warnings"; }
    echo "lintian: no errors, no warnings"
else
    echo "NOTE: lintian is not installed (scripts/test.sh installs it): the packages are not linted"
fi
echo "packages: ok (volmar-report: $report_depends; volmar: $app_depends)"

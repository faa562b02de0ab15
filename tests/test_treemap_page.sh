#!/usr/bin/env bash
# The treemap page of volmar-report in a real browser: makes a sample tree,
# saves it, lets one branch grow, writes the page and the compared page and
# hands both to tests/treemap_page_check.js in Debian's chromium. Skipped
# (77) with the reason where no chromium or no playwright-core is there
# (scripts/test.sh installs both). Arguments: REPORT NODE_MODULES [SHOTS],
# SHOTS the start of the screenshots' file names.
set -u
report=$1
modules=$2
shots=${3:-}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
if ! command -v chromium >/dev/null; then
    echo "SKIP: chromium is not installed"
    exit 77
fi
if ! command -v node >/dev/null || [ ! -d "$modules/playwright-core" ]; then
    echo "SKIP: node or playwright-core in $modules is missing (scripts/test.sh installs them)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree="$work/tree"
mkdir -p "$tree/videos" "$tree/fotos/2024" "$tree/texte" "$tree/wächst"
head -c 3000000 /dev/zero >"$tree/videos/big.mp4"
head -c 900000 /dev/zero >"$tree/videos/clip.mkv"
for i in $(seq 1 40); do head -c $((i * 9000)) /dev/zero >"$tree/fotos/2024/bild$i.jpg"; done
for i in $(seq 1 300); do head -c $((i * 50)) /dev/zero >"$tree/texte/brief$i.txt"; done
head -c 200000 /dev/zero >"$tree/wächst/log.txt"
"$report" --tree "$tree" --export "$work/alt.json" || exit 1
head -c 1500000 /dev/zero >"$tree/wächst/mehr.tar"
"$report" --treemap "$work/page.html" "$tree" || exit 1
"$report" --treemap "$work/compared.html" "$tree" --compare "$work/alt.json" || exit 1
# Screenshots go to $VOLMAR_SCREENSHOTS when it names a folder, as those of
# the window tests do.
if [ -z "$shots" ] && [ -n "${VOLMAR_SCREENSHOTS:-}" ] && [ -d "$VOLMAR_SCREENSHOTS" ]; then
    shots="$VOLMAR_SCREENSHOTS/flaechenbild-seite"
fi
[ -n "$shots" ] || shots="$work/shot"
NODE_PATH="$modules" node "$here/treemap_page_check.js" "$work/page.html" "$work/compared.html" "wächst" "$shots"

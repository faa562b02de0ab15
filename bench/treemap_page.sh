#!/bin/bash
# How long the Flächenbild page of a large tree takes to open in a browser:
# writes the page of DIR with volmar-report --treemap, then loads it RUNS
# times in Debian's chromium (headless, through playwright-core) and prints
# its size and the median time from the start of the loading until its
# tiles are shown (the page's target: under 2 s for the tree of a million
# files).
#
#   bench/treemap_page.sh DIR [RUNS]
#
# VOLMAR_BIN as for compare.sh (a Release build); NODE_MODULES names the
# folder that holds playwright-core (default: the one scripts/test.sh
# installs, build/test/node/node_modules).
set -euo pipefail

dir=${1:?"Aufruf: bench/treemap_page.sh VERZEICHNIS [LÄUFE]"}
runs=${2:-5}
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${VOLMAR_BIN:-$here/build/release/bin}
modules=${NODE_MODULES:-$here/build/test/node/node_modules}
if ! command -v chromium >/dev/null; then
    echo "treemap_page.sh: chromium fehlt (apt-get install chromium)" >&2
    exit 2
fi
if [[ ! -d $modules/playwright-core ]]; then
    echo "treemap_page.sh: playwright-core fehlt in $modules (bash scripts/test.sh installiert es)" >&2
    exit 2
fi
if ! [[ $runs =~ ^[1-9][0-9]*$ ]]; then
    echo "treemap_page.sh: LÄUFE muss eine Zahl über 0 sein" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
start=$(date +%s.%N)
"$bin/volmar-report" --treemap "$work/page.html" "$dir"
end=$(date +%s.%N)
awk -v bytes="$(stat -c %s "$work/page.html")" -v start="$start" -v end="$end" \
    'BEGIN { printf "Seite: %s Bytes, geschrieben in %.2f s\n", bytes, end - start }'

NODE_PATH="$modules" node - "$work/page.html" "$runs" <<'JS'
"use strict";
const { chromium } = require("playwright-core");
const [file, runs] = process.argv.slice(2);
(async () => {
    const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true,
                                            args: ["--no-sandbox", "--disable-gpu"] });
    const times = [];
    for (let i = 0; i < +runs; i++) {
        const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
        const started = Date.now();
        await page.goto("file://" + file);
        await page.waitForSelector("#map div");
        times.push(Date.now() - started);
        await page.close();
    }
    await browser.close();
    times.sort((a, b) => a - b);
    console.log("Geöffnet bis zu den Kacheln: Median " + times[times.length >> 1] + " ms (" + times.join(", ") + " ms)");
})().catch(e => { console.error(e); process.exit(1); });
JS

// Drives the treemap page of volmar-report in Debian's chromium, headless,
// through playwright-core: the page loads without any request outside its
// file, the tiles' rectangles are in proportion to their bytes, a click
// zooms and "zurück" and Backspace come back, the tooltip names path and
// bytes, and a compared page names its largest growth. Writes screenshots.
// Arguments: PAGE COMPARED_PAGE GROWN_DIRECTORY SCREENSHOT_PREFIX.
"use strict";
const { chromium } = require("playwright-core");

const [page1, page2, grownName, shots] = process.argv.slice(2);
let failures = 0;
function check(ok, what) {
    console.log((ok ? "PASS " : "FAIL ") + what);
    if (!ok) failures++;
}

// The tiles of the page with their parents, bytes and rectangles.
function tilesOf(page) {
    return page.$$eval("#map div", els => els.map(e => {
        const r = e.getBoundingClientRect();
        return { tile: +e.dataset.tile, parent: +e.dataset.parent, bytes: +e.dataset.bytes,
                 cls: e.className.split(" ")[0], x: r.x, y: r.y, w: r.width, h: r.height };
    }));
}

// Siblings share their parent's inner area in proportion to their bytes,
// within the rounding of a pixel at each edge.
function proportional(tiles) {
    const groups = new Map();
    for (const t of tiles) if (t.parent >= 0) {
        if (!groups.has(t.parent)) groups.set(t.parent, []);
        groups.get(t.parent).push(t);
    }
    let checked = 0, worst = 0;
    for (const group of groups.values()) {
        if (group.length < 2) continue;
        const area = group.reduce((s, t) => s + t.w * t.h, 0);
        const bytes = group.reduce((s, t) => s + t.bytes, 0);
        for (const t of group) {
            const want = t.bytes * area / bytes;
            const off = Math.abs(t.w * t.h - want) - (t.w + t.h + 1);
            worst = Math.max(worst, off);
            checked++;
        }
    }
    return { checked, ok: worst <= 0 };
}

(async () => {
    const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", headless: true,
                                            args: ["--no-sandbox", "--disable-gpu"] });
    const page = await browser.newPage({ viewport: { width: 1024, height: 768 } });
    const outside = [];
    page.on("request", r => { if (r.url() !== "file://" + page1 && r.url() !== "file://" + page2) outside.push(r.url()); });
    const errors = [];
    page.on("pageerror", e => errors.push(String(e)));

    const started = Date.now();
    await page.goto("file://" + page1);
    await page.waitForSelector("#map div.f");
    // How long it took is the benchmark's to judge (bench/treemap_page.sh);
    // here it is only told.
    check(true, "page shows its tiles (" + (Date.now() - started) + " ms)");

    let tiles = await tilesOf(page);
    const p = proportional(tiles);
    check(p.checked > 5 && p.ok, "tiles proportional to their bytes (" + p.checked + " checked)");
    const top = tiles.find(t => t.tile === 0);
    const inside = tiles.every(t => t.x >= top.x - 0.01 && t.y >= top.y - 0.01
                                    && t.x + t.w <= top.x + top.w + 0.01 && t.y + t.h <= top.y + top.h + 0.01);
    check(inside, "every tile lies inside the picture");
    await page.screenshot({ path: shots + "-page.png" });

    // Tooltip on the largest file tile.
    const file = tiles.filter(t => t.cls === "f").sort((a, b) => b.w * b.h - a.w * a.h)[0];
    await page.mouse.move(file.x + file.w / 2, file.y + file.h / 2);
    const tip = await page.$eval("#tip", e => ({ shown: getComputedStyle(e).display !== "none", text: e.textContent }));
    check(tip.shown && /\/big\.mp4\n/.test(tip.text) && /Bytes/.test(tip.text), "tooltip shows path and bytes: "
          + JSON.stringify(tip.text));
    await page.screenshot({ path: shots + "-tooltip.png" });

    // Zoom by click into the largest directory, back by the button and by Backspace.
    const rootWhere = await page.textContent("#where");
    const dir = tiles.filter(t => t.cls === "d" && t.parent === 0).sort((a, b) => b.w * b.h - a.w * a.h)[0];
    await page.mouse.click(dir.x + 3, dir.y + 1);
    const zoomed = await page.textContent("#where");
    check(zoomed !== rootWhere && zoomed.startsWith(rootWhere.split(" \u2013 ")[0] + "/"), "click zooms: " + zoomed);
    tiles = await tilesOf(page);
    check(proportional(tiles).ok, "zoomed tiles proportional to their bytes");
    await page.click("#back");
    check(await page.textContent("#where") === rootWhere, "zurück returns to the root");
    await page.mouse.click(dir.x + 3, dir.y + 1);
    await page.keyboard.press("Backspace");
    check(await page.textContent("#where") === rootWhere, "Backspace returns to the root");

    // The compared page: the grown branch is named and coloured as grown.
    await page.goto("file://" + page2);
    await page.waitForSelector("#map div");
    const largest = await page.textContent("#largest");
    check(largest.includes("/" + grownName + " "), "largest growth names " + grownName + ": " + largest);
    const grownColour = await page.evaluate(() => D.changes[1][1]);
    const grownTiles = await page.$$eval("#map div", (els, c) => els.filter(e => {
        const t = document.createElement("div"); t.style.background = c;
        return e.style.background === t.style.background;
    }).length, grownColour);
    check(grownTiles > 0, "tiles coloured as grown: " + grownTiles);
    await page.screenshot({ path: shots + "-compare.png" });

    check(outside.length === 0, "no request outside the file: " + JSON.stringify(outside));
    check(errors.length === 0, "no script error: " + JSON.stringify(errors));
    await browser.close();
    process.exit(failures ? 1 : 0);
})().catch(e => { console.error(e); process.exit(1); });

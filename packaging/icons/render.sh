#!/usr/bin/env bash
# Renders the PNG sizes of the icon from volmar.svg (needs rsvg-convert from
# librsvg2-bin). The PNGs are kept in the repository, so a build needs no
# renderer; run this after changing the drawing.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for size in 16 22 24 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" volmar.svg -o "volmar-$size.png"
done

#!/bin/sh
# Draws the program's icon for the desktop as SVG, the same small window with a masked field that
# the program shows in its title bar, and renders the PNG sizes of the hicolor theme from it.
# Not part of the build: run it when the icon changes, and commit what it writes.
#   scripts/icons/make-icon.sh [output folder]     (default data/icons)
# Needs rsvg-convert (Debian package librsvg2-bin).
set -eu
cd "$(dirname "$0")/../.."
out=${1:-data/icons}
id=org.example.quil
sizes="16 22 24 32 48 64 128 256"

# An asterisk of three strokes through (cx, cy): vertical, and 60 degrees either side of it.
asterisk() {
    awk -v cx="$1" -v cy="$2" -v r="$3" 'BEGIN {
        pi = atan2(0, -1)
        for (i = 0; i < 3; i++) {
            a = pi / 2 + i * pi / 3
            dx = r * cos(a); dy = r * sin(a)
            printf "    <line x1=\"%.3f\" y1=\"%.3f\" x2=\"%.3f\" y2=\"%.3f\"/>\n", cx - dx, cy - dy, cx + dx, cy + dy
        }
    }'
}

mkdir -p "$out/hicolor/scalable/apps"
svg="$out/hicolor/scalable/apps/$id.svg"
{
    cat <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">
  <title>Quil</title>
  <rect x="1" y="3" width="30" height="26" fill="#404040"/>
  <rect x="2" y="4" width="28" height="6" fill="#a0a0a0"/>
  <rect x="25" y="5" width="4" height="4" fill="#606060"/>
  <rect x="2" y="10" width="28" height="18" fill="#d4d0c8"/>
  <rect x="5.5" y="15.5" width="21" height="7" fill="#ffffff" stroke="#404040" stroke-width="1"/>
  <g stroke="#000000" stroke-width="2" stroke-linecap="butt">
SVG
    asterisk 10.75 19 3.25
    asterisk 21.25 19 3.25
    cat <<'SVG'
  </g>
</svg>
SVG
} >"$svg"

for size in $sizes; do
    mkdir -p "$out/hicolor/${size}x$size/apps"
    rsvg-convert --width "$size" --height "$size" --format png "$svg" >"$out/hicolor/${size}x$size/apps/$id.png"
done
echo "wrote $svg and PNGs of $sizes pixels"

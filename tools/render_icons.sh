#!/usr/bin/env bash
# Renders the application icon's PNG sizes from its SVG (app/res/velka-dicomdir-viewer.svg)
# into app/res/velka-dicomdir-viewer-NN.png, at the sizes of the hicolor icon theme the
# package installs. A development-time tool: it needs rsvg-convert (librsvg2-bin), which
# the build does not; the PNGs it makes are committed.
#
# Usage:
#   tools/render_icons.sh           writes the PNGs
#   tools/render_icons.sh --check   renders into a temporary folder and fails when a
#                                   committed PNG differs from what it would write
set -euo pipefail

res="$(cd "$(dirname "$0")/../app/res" && pwd)"
svg="$res/velka-dicomdir-viewer.svg"
sizes=(16 24 32 48 64 128 256)

command -v rsvg-convert >/dev/null || { echo "rsvg-convert is missing: apt-get install librsvg2-bin" >&2; exit 2; }

out="$res"
if [ "${1:-}" = "--check" ]; then
  out="$(mktemp -d)"
  trap 'rm -rf "$out"' EXIT
elif [ $# -ne 0 ]; then
  echo "usage: $0 [--check]" >&2
  exit 2
fi

for size in "${sizes[@]}"; do
  rsvg-convert --width "$size" --height "$size" --format png "$svg" --output "$out/velka-dicomdir-viewer-$size.png"
done

if [ "$out" != "$res" ]; then
  stale=0
  for size in "${sizes[@]}"; do
    if ! cmp -s "$out/velka-dicomdir-viewer-$size.png" "$res/velka-dicomdir-viewer-$size.png"; then
      echo "app/res/velka-dicomdir-viewer-$size.png is not what $0 makes" >&2
      stale=1
    fi
  done
  exit "$stale"
fi

#!/usr/bin/env bash
# Opening a DICOMDIR of many images as `velka-dicomdir tree` does, side by side with GDCM's
# gdcmdump dumping the same DICOMDIR's hierarchy, from a warm page cache.
#
#   bench/tree_vs_gdcmdump.sh [--images N] [--pairs P] [--cli PATH] [--dicomdir FILE]
#
#   ours:   velka-dicomdir tree DICOMDIR > /dev/null
#   theirs: gdcmdump -d DICOMDIR > /dev/null
#
# The DICOMDIR (default: build/bench-data/dicomdir-N/DICOMDIR, N = 100000) is made on
# first use by tools/generate_dicomdir.py; --dicomdir names one made elsewhere. One
# warm-up run of each tool fills the page cache and is checked: both must exit 0, the tree
# must list N images and gdcmdump must show N IMAGE records. Then P pairs (default 7), the
# order alternating from pair to pair (ours first in odd pairs). Reported: each run's wall
# time, CPU time (user + system) and peak resident memory, the medians, and the ratios of
# the medians, ours / theirs.
#
# Needs gdcmdump (Debian: apt-get install libgdcm-tools), python3, GNU time (/usr/bin/time,
# package time), and a normal build (cmake -S . -B build && cmake --build build -j).
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
IMAGES=100000
PAIRS=7
CLI="$REPO_ROOT/build/bin/velka-dicomdir"
DICOMDIR=""
while (($# > 0)); do
    case "$1" in
        --images) IMAGES="$2"; shift 2 ;;
        --pairs) PAIRS="$2"; shift 2 ;;
        --cli) CLI="$2"; shift 2 ;;
        --dicomdir) DICOMDIR="$2"; shift 2 ;;
        *) sed -n '2,21p' "$0" >&2; exit 2 ;;
    esac
done

SCRIPT=tree_vs_gdcmdump.sh
# shellcheck source=bench/pairs.sh
source "$REPO_ROOT/bench/pairs.sh"
need_commands libgdcm-tools gdcmdump
need_build "$CLI"

if [[ -z "$DICOMDIR" ]]; then
    DATA="$REPO_ROOT/build/bench-data/dicomdir-$IMAGES"
    DICOMDIR="$DATA/DICOMDIR"
    if [[ ! -s "$DICOMDIR" ]]; then
        mkdir -p "$DATA"
        python3 "$REPO_ROOT/tools/generate_dicomdir.py" "$DICOMDIR" --images "$IMAGES"
    fi
fi
OUT="$(mktemp -d)"
trap 'rm -rf "$OUT"' EXIT

ours() { timed ours "$CLI" tree "$DICOMDIR"; }
theirs() { timed theirs gdcmdump -d "$DICOMDIR"; }

# The warm-up runs, checked.
ours >/dev/null
images=$(grep -c '^        Image ' "$OUT/ours.out" || true)
if [[ "$images" != "$IMAGES" ]]; then
    echo "velka-dicomdir tree listed $images images, not $IMAGES" >&2
    exit 1
fi
theirs >/dev/null
records=$(grep -c 'IMAGE' "$OUT/theirs.out" || true)
if [[ "$records" -lt "$IMAGES" ]]; then
    echo "gdcmdump -d showed $records IMAGE records, fewer than $IMAGES" >&2
    exit 1
fi
echo "warm-up: velka-dicomdir tree listed $images images; gdcmdump -d exited 0 and showed $records IMAGE records"

echo "images: $IMAGES, DICOMDIR: $(stat -c %s "$DICOMDIR") bytes"
run_pairs gdcmdump

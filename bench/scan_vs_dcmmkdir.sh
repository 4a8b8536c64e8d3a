#!/usr/bin/env bash
# Scanning a folder of CT slices without a DICOMDIR, side by side with dcmtk's dcmmkdir
# building a DICOMDIR of the same folder, from a warm page cache.
#
#   bench/scan_vs_dcmmkdir.sh [--images N] [--pairs P] [--cli PATH] [--data DIR]
#
#   ours:   velka-dicomdir tree DIR/medium > /dev/null
#   theirs: dcmmkdir --recurse +id DIR/medium --output-file DIR/out/DICOMDIR
#
# The folder (default: build/bench-data/scan-N, N = 10000) is made on first use by
# tools/make_scan_medium.py: DICOM/Pnnnn/Snnnn/Innnn, 512 x 512 16-bit CT slices whose
# pixel data is a sparse hole. One warm-up run of each tool fills the page cache and is
# checked: dcmmkdir must exit 0 without a warning and its DICOMDIR must reference all N
# files, and the tree must list N images. Then P pairs (default 5), the order alternating
# from pair to pair (ours first in odd pairs). Reported: each run's wall time and CPU time
# (user + system) and peak resident memory, the medians, and the ratios of the medians,
# ours / theirs.
#
# Needs dcmmkdir and dcmdump (Debian: apt-get install dcmtk), python3, GNU time
# (/usr/bin/time, package time), and a normal build (cmake -S . -B build && cmake --build
# build -j).
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
IMAGES=10000
PAIRS=5
CLI="$REPO_ROOT/build/bin/velka-dicomdir"
DATA=""
while (($# > 0)); do
    case "$1" in
        --images) IMAGES="$2"; shift 2 ;;
        --pairs) PAIRS="$2"; shift 2 ;;
        --cli) CLI="$2"; shift 2 ;;
        --data) DATA="$2"; shift 2 ;;
        *) sed -n '2,20p' "$0" >&2; exit 2 ;;
    esac
done
DATA="${DATA:-$REPO_ROOT/build/bench-data/scan-$IMAGES}"

SCRIPT=scan_vs_dcmmkdir.sh
# shellcheck source=bench/pairs.sh
source "$REPO_ROOT/bench/pairs.sh"
need_commands dcmtk dcmmkdir dcmdump
need_build "$CLI"

MEDIUM="$DATA/medium"
OUT="$DATA/out"
if [[ "$(cat "$DATA/made" 2>/dev/null)" != "$IMAGES" ]]; then
    rm -rf "$DATA"
    mkdir -p "$DATA"
    start=$EPOCHREALTIME
    python3 "$REPO_ROOT/tools/make_scan_medium.py" "$MEDIUM" --images "$IMAGES"
    echo "made $IMAGES files in $MEDIUM in $(calc "$EPOCHREALTIME - $start") s"
    echo "$IMAGES" >"$DATA/made"
fi
mkdir -p "$OUT"

ours() { timed ours "$CLI" tree "$MEDIUM"; }
theirs() {
    rm -f "$OUT/DICOMDIR"
    timed theirs dcmmkdir --recurse +id "$MEDIUM" --output-file "$OUT/DICOMDIR"
}

# The warm-up runs, checked.
ours >/dev/null
images=$(grep -c '^        Image ' "$OUT/ours.out" || true)
if [[ "$images" != "$IMAGES" ]]; then
    echo "velka-dicomdir tree listed $images images, not $IMAGES" >&2
    exit 1
fi
theirs >/dev/null
if [[ -s "$OUT/theirs.err" ]]; then
    echo "dcmmkdir did not take every file cleanly:" >&2
    head -20 "$OUT/theirs.err" >&2
    exit 1
fi
referenced=$(dcmdump +P 0004,1500 "$OUT/DICOMDIR" | grep -c ReferencedFileID || true)
if [[ "$referenced" != "$IMAGES" ]]; then
    echo "dcmmkdir's DICOMDIR references $referenced files, not $IMAGES" >&2
    exit 1
fi
echo "warm-up: velka-dicomdir tree listed $images images; dcmmkdir exited 0 without warnings, its DICOMDIR references $referenced files"

echo "files: $IMAGES"
run_pairs dcmmkdir

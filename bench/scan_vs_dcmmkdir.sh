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
# (user + system), the medians, and the ratio of the medians, ours / theirs.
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

for tool in dcmmkdir dcmdump; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "scan_vs_dcmmkdir.sh: $tool not found; install dcmtk: apt-get install dcmtk" >&2
        exit 1
    fi
done
if [[ ! -x /usr/bin/time ]]; then
    echo "scan_vs_dcmmkdir.sh: /usr/bin/time not found; apt-get install time" >&2
    exit 1
fi
if [[ ! -x "$CLI" ]]; then
    echo "scan_vs_dcmmkdir.sh: $CLI not found; build first: cmake -S . -B build && cmake --build build -j" >&2
    exit 1
fi

# calc EXPRESSION: the value of an arithmetic expression of decimals.
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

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

# run NAME COMMAND...: runs it once, output to $OUT/NAME.out and .err; prints "wall cpu".
run() {
    local name="$1"
    shift
    rm -f "$OUT/DICOMDIR"
    local start=$EPOCHREALTIME
    /usr/bin/time -f "%U %S" -o "$OUT/$name.time" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err"
    local end=$EPOCHREALTIME
    read -r user system <"$OUT/$name.time"
    echo "$(calc "$end - $start") $(calc "$user + $system")"
}
ours() { run ours "$CLI" tree "$MEDIUM"; }
theirs() { run theirs dcmmkdir --recurse +id "$MEDIUM" --output-file "$OUT/DICOMDIR"; }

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

ours_wall=() ours_cpu=() theirs_wall=() theirs_cpu=()
for ((pair = 1; pair <= PAIRS; ++pair)); do
    if ((pair % 2 == 1)); then
        read -r w c < <(ours); ours_wall+=("$w"); ours_cpu+=("$c")
        read -r w c < <(theirs); theirs_wall+=("$w"); theirs_cpu+=("$c")
    else
        read -r w c < <(theirs); theirs_wall+=("$w"); theirs_cpu+=("$c")
        read -r w c < <(ours); ours_wall+=("$w"); ours_cpu+=("$c")
    fi
    printf 'pair %d: ours %.3f s (cpu %.2f s), dcmmkdir %.3f s (cpu %.2f s)\n' "$pair" \
        "${ours_wall[-1]}" "${ours_cpu[-1]}" "${theirs_wall[-1]}" "${theirs_cpu[-1]}"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ow=$(median "${ours_wall[@]}") oc=$(median "${ours_cpu[@]}")
tw=$(median "${theirs_wall[@]}") tc=$(median "${theirs_cpu[@]}")
echo "files: $IMAGES, cores: $(nproc), pairs: $PAIRS"
printf 'median wall: ours %.3f s, dcmmkdir %.3f s, ours/theirs %.3f\n' "$ow" "$tw" "$(calc "$ow / $tw")"
printf 'median cpu:  ours %.3f s, dcmmkdir %.3f s, ours/theirs %.3f\n' "$oc" "$tc" "$(calc "$oc / $tc")"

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

if ! command -v gdcmdump >/dev/null 2>&1; then
    echo "tree_vs_gdcmdump.sh: gdcmdump not found; install it: apt-get install libgdcm-tools" >&2
    exit 1
fi
if [[ ! -x /usr/bin/time ]]; then
    echo "tree_vs_gdcmdump.sh: /usr/bin/time not found; apt-get install time" >&2
    exit 1
fi
if [[ ! -x "$CLI" ]]; then
    echo "tree_vs_gdcmdump.sh: $CLI not found; build first: cmake -S . -B build && cmake --build build -j" >&2
    exit 1
fi

# calc EXPRESSION: the value of an arithmetic expression of decimals.
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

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

# run NAME COMMAND...: runs it once, output to $OUT/NAME.out and .err; prints "wall cpu kb".
run() {
    local name="$1"
    shift
    local start=$EPOCHREALTIME
    if ! /usr/bin/time -f "%U %S %M" -o "$OUT/$name.time" "$@" >"$OUT/$name.out" 2>"$OUT/$name.err"; then
        echo "$name failed: $*" >&2
        head -5 "$OUT/$name.err" >&2
        exit 1
    fi
    local end=$EPOCHREALTIME
    read -r user system kb <"$OUT/$name.time"
    echo "$(calc "$end - $start") $(calc "$user + $system") $kb"
}
ours() { run ours "$CLI" tree "$DICOMDIR"; }
theirs() { run theirs gdcmdump -d "$DICOMDIR"; }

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

ours_wall=() ours_cpu=() ours_kb=() theirs_wall=() theirs_cpu=() theirs_kb=()
for ((pair = 1; pair <= PAIRS; ++pair)); do
    if ((pair % 2 == 1)); then
        read -r w c k < <(ours); ours_wall+=("$w"); ours_cpu+=("$c"); ours_kb+=("$k")
        read -r w c k < <(theirs); theirs_wall+=("$w"); theirs_cpu+=("$c"); theirs_kb+=("$k")
    else
        read -r w c k < <(theirs); theirs_wall+=("$w"); theirs_cpu+=("$c"); theirs_kb+=("$k")
        read -r w c k < <(ours); ours_wall+=("$w"); ours_cpu+=("$c"); ours_kb+=("$k")
    fi
    printf 'pair %d: ours %.3f s (cpu %.2f s, %d KB), gdcmdump %.3f s (cpu %.2f s, %d KB)\n' "$pair" \
        "${ours_wall[-1]}" "${ours_cpu[-1]}" "${ours_kb[-1]}" "${theirs_wall[-1]}" "${theirs_cpu[-1]}" "${theirs_kb[-1]}"
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ow=$(median "${ours_wall[@]}") oc=$(median "${ours_cpu[@]}") ok=$(median "${ours_kb[@]}")
tw=$(median "${theirs_wall[@]}") tc=$(median "${theirs_cpu[@]}") tk=$(median "${theirs_kb[@]}")
echo "images: $IMAGES, DICOMDIR: $(stat -c %s "$DICOMDIR") bytes, cores: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg), pairs: $PAIRS"
printf 'median wall: ours %.3f s, gdcmdump %.3f s, ours/theirs %.3f\n' "$ow" "$tw" "$(calc "$ow / $tw")"
printf 'median cpu:  ours %.3f s, gdcmdump %.3f s, ours/theirs %.3f\n' "$oc" "$tc" "$(calc "$oc / $tc")"
printf 'median peak: ours %.1f MiB, gdcmdump %.1f MiB, ours/theirs %.3f\n' "$(calc "$ok / 1024")" "$(calc "$tk / 1024")" "$(calc "$ok / $tk")"

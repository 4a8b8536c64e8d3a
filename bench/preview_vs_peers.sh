#!/usr/bin/env bash
# The preview of each bench image, side by side with full decodes of the same file by
# DCMTK and GDCM, from a warm page cache.
#
#   bench/preview_vs_peers.sh [--pairs P] [--cli PATH] [--before PATH] [--out DIR] [IMAGE_DIR] [NAME_FILTER]
#
#   ours:   velka-dicomdir preview FILE OUT/velka.png
#   peers, by the file's name:
#     *-native          dcmconv FILE OUT/peer.dcm;  gdcmconv --raw FILE OUT/peer.dcm
#     *-rle             dcmdrle FILE OUT/peer.dcm;  gdcmconv --raw FILE OUT/peer.dcm
#     *-jpeg-lossless   dcmdjpeg FILE OUT/peer.dcm
#     *-jpeg-baseline   dcmdjpeg FILE OUT/peer.dcm
#     *-jpeg-ls         gdcmconv --raw FILE OUT/peer.dcm;  dcmdjpls FILE OUT/peer.dcm
#     *-jpeg2000        gdcmconv --raw FILE OUT/peer.dcm
#
# IMAGE_DIR defaults to bench-data/images (made by tools/make_bench_images.sh); only the
# files whose name contains NAME_FILTER are run when it is given. Each command runs once
# to warm the cache and must exit 0; then P pairs (default 5), ours and the peers
# alternating in order from pair to pair. Reported per file: the median wall time and CPU
# time (user + system, all threads) of ours and of the fastest peer by wall time, and the
# ratios ours / peer. The machine may be shared: the pairs and medians damp that, and the
# CPU times show what each run did whatever the load.
# --before PATH: another build of velka-dicomdir (e.g. of the commit before a change) runs
# in the same pairs, and its medians and ours / its are reported too.
set -euo pipefail

REPO_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
PAIRS=5
CLI="$REPO_ROOT/build/bin/velka-dicomdir"
OUT=""
BEFORE=""
IMAGES=""
FILTER=""
while (($# > 0)); do
    case "$1" in
        --pairs) PAIRS="$2"; shift 2 ;;
        --cli) CLI="$2"; shift 2 ;;
        --out) OUT="$2"; shift 2 ;;
        --before) BEFORE="$2"; shift 2 ;;
        -*) sed -n '2,25p' "$0" >&2; exit 2 ;;
        *) if [[ -z "$IMAGES" ]]; then IMAGES="$1"; else FILTER="$1"; fi; shift ;;
    esac
done
IMAGES="${IMAGES:-$REPO_ROOT/bench-data/images}"
OUT="${OUT:-$(mktemp -d)}"
mkdir -p "$OUT"

if [[ ! -x "$CLI" ]]; then
    echo "preview_vs_peers.sh: $CLI not found; build first: cmake -S . -B build && cmake --build build -j" >&2
    exit 1
fi
for tool in dcmconv dcmdrle dcmdjpeg dcmdjpls gdcmconv; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "preview_vs_peers.sh: $tool not found; apt-get install dcmtk libgdcm-tools" >&2
        exit 1
    fi
done

# seconds COMMAND...: runs it, prints "wall,cpu" in seconds (cpu = user + system of the
# command, all its threads); fails when it fails.
seconds() {
    local out TIMEFORMAT='%3R %3U %3S'
    out=$({ time "$@" >/dev/null 2>&1; } 2>&1) || { echo "preview_vs_peers.sh: failed: $*" >&2; return 1; }
    echo "$out" | tail -1 | awk '{ printf "%.3f,%.3f", $1, $2 + $3 }'
}
# median FIELD: the median of field 1 (wall) or 2 (cpu) of the words read.
median() { tr ' ' '\n' | grep . | cut -d, -f"$1" | sort -g | awk '{ v[NR] = $1 } END { m = int((NR + 1) / 2); if (NR % 2) print v[m]; else printf "%.4f", (v[m] + v[m + 1]) / 2 }'; }

peers_of() {
    case "$1" in
        *-native*) echo "dcmconv|gdcmconv --raw" ;;
        *-rle*) echo "dcmdrle|gdcmconv --raw" ;;
        *-jpeg-lossless*|*-jpeg-baseline*) echo "dcmdjpeg" ;;
        *-jpeg-ls*) echo "gdcmconv --raw|dcmdjpls" ;;
        *-jpeg2000*) echo "gdcmconv --raw" ;;
        *) echo "" ;;
    esac
}

printf '%-32s %8s %8s  %-15s %8s %8s  %6s %6s' "file" "ours" "ours" "fastest peer" "peer" "peer" "ratio" "ratio"
[[ -n "$BEFORE" ]] && printf '  %8s %8s  %6s %6s' "before" "before" "/bef." "/bef."
printf '\n%-32s %8s %8s  %-15s %8s %8s  %6s %6s' "" "wall s" "cpu s" "(by wall)" "wall s" "cpu s" "wall" "cpu"
[[ -n "$BEFORE" ]] && printf '  %8s %8s  %6s %6s' "wall s" "cpu s" "wall" "cpu"
printf '\n'

for file in "$IMAGES"/*.dcm; do
    name=$(basename "$file" .dcm)
    [[ -n "$FILTER" && "$name" != *"$FILTER"* ]] && continue
    IFS='|' read -r -a peers <<<"$(peers_of "$name")"
    ((${#peers[@]} > 0)) || continue
    ours=(); before=(); declare -A times=()
    seconds "$CLI" preview "$file" "$OUT/velka.png" >/dev/null
    [[ -n "$BEFORE" ]] && seconds "$BEFORE" preview "$file" "$OUT/before.png" >/dev/null
    for peer in "${peers[@]}"; do
        # shellcheck disable=SC2086
        seconds $peer "$file" "$OUT/peer.dcm" >/dev/null
        times[$peer]=""
    done
    for ((p = 1; p <= PAIRS; ++p)); do
        if ((p % 2)); then
            ours+=("$(seconds "$CLI" preview "$file" "$OUT/velka.png")")
            [[ -n "$BEFORE" ]] && before+=("$(seconds "$BEFORE" preview "$file" "$OUT/before.png")")
        fi
        for peer in "${peers[@]}"; do
            # shellcheck disable=SC2086
            times[$peer]+=" $(seconds $peer "$file" "$OUT/peer.dcm")"
        done
        if ((p % 2 == 0)); then
            [[ -n "$BEFORE" ]] && before+=("$(seconds "$BEFORE" preview "$file" "$OUT/before.png")")
            ours+=("$(seconds "$CLI" preview "$file" "$OUT/velka.png")")
        fi
    done
    ourWall=$(echo "${ours[*]}" | median 1)
    ourCpu=$(echo "${ours[*]}" | median 2)
    best=""; bestWall=""; bestCpu=""
    for peer in "${peers[@]}"; do
        m=$(echo "${times[$peer]}" | median 1)
        if [[ -z "$bestWall" ]] || awk -v a="$m" -v b="$bestWall" 'BEGIN { exit !(a < b) }'; then
            best="$peer"; bestWall="$m"; bestCpu=$(echo "${times[$peer]}" | median 2)
        fi
    done
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
    printf '%-32s %8s %8s  %-15s %8s %8s  %6s %6s' "$name" "$ourWall" "$ourCpu" "${best%% *}" "$bestWall" "$bestCpu" \
        "$(ratio "$ourWall" "$bestWall")" "$(ratio "$ourCpu" "$bestCpu")"
    if [[ -n "$BEFORE" ]]; then
        beforeWall=$(echo "${before[*]}" | median 1)
        beforeCpu=$(echo "${before[*]}" | median 2)
        printf '  %8s %8s  %6s %6s' "$beforeWall" "$beforeCpu" "$(ratio "$ourWall" "$beforeWall")" \
            "$(ratio "$ourCpu" "$beforeCpu")"
    fi
    printf '\n'

    unset times
done

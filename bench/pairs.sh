# Sourced by the benchmarks that time velka-dicomdir beside another tool in alternating
# pairs (bench/scan_vs_dcmmkdir.sh, bench/tree_vs_gdcmdump.sh). The sourcing script sets
# SCRIPT (its name, for messages), OUT (a folder for the runs' output) and PAIRS, and
# defines `ours` and `theirs`, each running its tool once through `timed`.

# need_commands PACKAGES COMMAND...: fails unless every command is installed.
need_commands() {
    local packages="$1"
    shift
    for command in "$@"; do
        if ! command -v "$command" >/dev/null 2>&1; then
            echo "$SCRIPT: $command not found; install it: apt-get install $packages" >&2
            exit 1
        fi
    done
    if [[ ! -x /usr/bin/time ]]; then
        echo "$SCRIPT: /usr/bin/time not found; apt-get install time" >&2
        exit 1
    fi
}

# need_build CLI: fails unless the program was built.
need_build() {
    if [[ ! -x "$1" ]]; then
        echo "$SCRIPT: $1 not found; build first: cmake -S . -B build && cmake --build build -j" >&2
        exit 1
    fi
}

# calc EXPRESSION: the value of an arithmetic expression of decimals.
calc() { awk "BEGIN { printf \"%.6f\", $1 }"; }

# median VALUE...: the median of the values.
median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# timed NAME COMMAND...: runs it once, output to $OUT/NAME.out and .err; prints "wall cpu
# kb" (seconds, user + system seconds, peak resident KB). Fails when the command fails.
timed() {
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

# run_pairs PEER: PAIRS pairs of `ours` and `theirs`, the order alternating from pair to
# pair (ours first in odd pairs), each pair printed; then the medians of wall time, CPU
# time and peak memory and their ratios, ours / theirs, PEER naming the other tool.
run_pairs() {
    local peer="$1" w c k
    local ours_wall=() ours_cpu=() ours_kb=() theirs_wall=() theirs_cpu=() theirs_kb=()
    for ((pair = 1; pair <= PAIRS; ++pair)); do
        if ((pair % 2 == 1)); then
            read -r w c k < <(ours); ours_wall+=("$w"); ours_cpu+=("$c"); ours_kb+=("$k")
            read -r w c k < <(theirs); theirs_wall+=("$w"); theirs_cpu+=("$c"); theirs_kb+=("$k")
        else
            read -r w c k < <(theirs); theirs_wall+=("$w"); theirs_cpu+=("$c"); theirs_kb+=("$k")
            read -r w c k < <(ours); ours_wall+=("$w"); ours_cpu+=("$c"); ours_kb+=("$k")
        fi
        printf 'pair %d: ours %.3f s (cpu %.2f s, %d KB), %s %.3f s (cpu %.2f s, %d KB)\n' "$pair" \
            "${ours_wall[-1]}" "${ours_cpu[-1]}" "${ours_kb[-1]}" "$peer" "${theirs_wall[-1]}" "${theirs_cpu[-1]}" \
            "${theirs_kb[-1]}"
    done
    local ow oc ok tw tc tk
    ow=$(median "${ours_wall[@]}") oc=$(median "${ours_cpu[@]}") ok=$(median "${ours_kb[@]}")
    tw=$(median "${theirs_wall[@]}") tc=$(median "${theirs_cpu[@]}") tk=$(median "${theirs_kb[@]}")
    echo "cores: $(nproc), load average: $(cut -d' ' -f1-3 /proc/loadavg), pairs: $PAIRS"
    printf 'median wall: ours %.3f s, %s %.3f s, ours/theirs %.3f\n' "$ow" "$peer" "$tw" "$(calc "$ow / $tw")"
    printf 'median cpu:  ours %.3f s, %s %.3f s, ours/theirs %.3f\n' "$oc" "$peer" "$tc" "$(calc "$oc / $tc")"
    printf 'median peak: ours %.1f MiB, %s %.1f MiB, ours/theirs %.3f\n' "$(calc "$ok / 1024")" "$peer" \
        "$(calc "$tk / 1024")" "$(calc "$ok / $tk")"
}

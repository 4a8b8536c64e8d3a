#!/usr/bin/env bash
# The bash completion of velka-dicomdir: each case is a command line being typed and the
# words offered for its last word. Run twice: with bash alone (the script's own file name
# completion) and with bash-completion loaded (its _filedir).
#
# Usage: completion_test.sh COMPLETION_FILE
set -euo pipefail

completion="$(realpath "$1")"
bash_completion=/usr/share/bash-completion/bash_completion
[ -r "$bash_completion" ] || { echo "FAIL: $bash_completion is missing (package bash-completion)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir CD1 images
touch DICOMDIR IM0001 notes.txt out.png OUT2.PNG 'with blank.png'
# Names are the medium's: one that is a glob pattern is offered as it is, not expanded.
touch 'glob[1]*.png' glob1x.png

# LINE|EXPECTED: the line up to the cursor, and the words offered, sorted, blank-separated
# (a folder without its trailing slash; a name with a blank as "with?blank.png").
cases=(
  "velka-dicomdir |--help --version check elements export path preview render tree"
  "velka-dicomdir ch|check"
  "velka-dicomdir --|--help --version"
  "velka-dicomdir tree |CD1 DICOMDIR IM0001 OUT2.PNG glob1x.png glob[1]*.png images notes.txt out.png with?blank.png"
  "velka-dicomdir tree D|DICOMDIR"
  "velka-dicomdir tree g|glob1x.png glob[1]*.png"
  "velka-dicomdir tree CD1 --|--json"
  "velka-dicomdir elements DICOMDIR --|--json"
  "velka-dicomdir elements DICOMDIR |"
  "velka-dicomdir path DICOMDIR |"
  "velka-dicomdir check --|--json --unreferenced"
  "velka-dicomdir check --json --un|--unreferenced"
  "velka-dicomdir export DICOMDIR n|notes.txt"
  "velka-dicomdir preview IM0001 |CD1 OUT2.PNG glob1x.png glob[1]*.png images out.png with?blank.png"
  "velka-dicomdir preview i|images"
  "velka-dicomdir render IM0001 o|out.png"
  "velka-dicomdir render IM0001 out.png --|--frame --invert --size --window"
  "velka-dicomdir render IM0001 out.png --frame |"
  "velka-dicomdir render IM0001 --frame 2 |CD1 OUT2.PNG glob1x.png glob[1]*.png images out.png with?blank.png"
  "velka-dicomdir render IM0001 out.png --window -600,1500 |"
  "velka-dicomdir path DICOMDIR 0/0/0/0 --|"
  "velka-dicomdir bogus |"
)

run_cases() {
  local mode=$1
  bash --norc --noprofile -c '
    set -u
    mode=$1 completion=$2 bash_completion=$3
    shift 3
    if [ "$mode" = bash-completion ]; then
      source "$bash_completion"
      declare -F _filedir >/dev/null || { echo "FAIL: _filedir not defined by $bash_completion"; exit 1; }
    fi
    source "$completion"
    [ "$(complete -p velka-dicomdir)" = "complete -F _velka_dicomdir velka-dicomdir" ] ||
      { echo "FAIL: velka-dicomdir is not completed by _velka_dicomdir"; exit 1; }
    failed=0
    for case in "$@"; do
      line=${case%%|*} expected=${case#*|}
      read -r -a COMP_WORDS <<<"$line"
      [[ $line == *" " ]] && COMP_WORDS+=("")
      COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
      COMP_LINE=$line COMP_POINT=${#line}
      COMPREPLY=()
      _velka_dicomdir velka-dicomdir "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
      got=$(for word in "${COMPREPLY[@]}"; do word=${word%/}; echo "${word// /?}"; done | LC_ALL=C sort | tr "\n" " ")
      got=${got% }
      if [ "$got" != "$expected" ]; then
        echo "FAIL ($mode): \"$line\" offers \"$got\", expected \"$expected\""
        failed=1
      fi
    done
    exit $failed
  ' bash "$mode" "$completion" "$bash_completion" "${cases[@]}"
}

status=0
run_cases plain || status=1
run_cases bash-completion || status=1
[ $status -eq 0 ] && echo "completion: ${#cases[@]} cases passed, twice"
exit $status

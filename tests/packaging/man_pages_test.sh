#!/usr/bin/env bash
# The manual pages: each renders without a warning from groff or man, and it and its
# program's --help agree. Every command of --help ("  PROGRAM WORD ...") is in the page's
# SYNOPSIS and every command there is in --help; every option (--word) of --help is in the
# page and every option of the page is in --help. The check is then shown to fail on a
# --help and a page that each gained a command or an option the other lacks.
#
# Usage: man_pages_test.sh PROGRAM PAGE [PROGRAM PAGE ...]
set -euo pipefail

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The page as plain text, one paragraph a line (no wrapping, so no hyphenated words).
render() { groff -man -Tascii -P-cbou -rLL=4000n "$1" 2>/dev/null | sed 's/[[:space:]]*$//'; }
options() { grep -o -- '--[a-zA-Z][-a-zA-Z0-9]*' | sort -u; }
# The commands of the usage: the word after the program's name at the start of a line.
help_commands() { sed -n "s/^[[:space:]]*$1[[:space:]]\{1,\}\([a-z][-a-z]*\).*/\1/p" | sort -u; }
synopsis_commands() { sed -n '/^SYNOPSIS$/,/^[A-Z]/p' | help_commands "$1"; }

# Prints what differs between the usage and the page; fails when anything does.
compare() { # NAME HELP_FILE PAGE
  local name=$1 help=$2 page=$3 text differ=0 word
  text="$(render "$page")"
  for word in $(help_commands "$name" <"$help"); do
    synopsis_commands "$name" <<<"$text" | grep -qx -- "$word" ||
      { echo "  command \"$word\" of --help is not in the SYNOPSIS of $page"; differ=1; }
  done
  for word in $(synopsis_commands "$name" <<<"$text"); do
    help_commands "$name" <"$help" | grep -qx -- "$word" ||
      { echo "  command \"$word\" of $page is not in --help"; differ=1; }
  done
  for word in $(options <"$help"); do
    options <<<"$text" | grep -qx -- "$word" || { echo "  option $word of --help is not in $page"; differ=1; }
  done
  for word in $(options <<<"$text"); do
    options <"$help" | grep -qx -- "$word" || { echo "  option $word of $page is not in --help"; differ=1; }
  done
  return $differ
}

lint() { # PAGE
  local page=$1 out
  out="$(groff -man -ww -z "$page" 2>&1)" || true
  [ -z "$out" ] || { echo "  groff warns about $page: $out"; return 1; }
  out="$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)" || true
  [ -z "$out" ] || { echo "  man warns about $page: $out"; return 1; }
}

command -v groff >/dev/null || { echo "FAIL: groff is missing (package groff-base)"; exit 1; }
command -v man >/dev/null || { echo "FAIL: man is missing (package man-db)"; exit 1; }

failed=0
first_name="" first_help="" first_page=""
while [ $# -ge 2 ]; do
  program=$1 page=$2
  shift 2
  name="$(basename "$program")"
  help="$work/$name.help"
  "$program" --help >"$help"
  [ -s "$help" ] || { echo "FAIL: $name --help printed nothing"; failed=1; continue; }
  lint "$page" || failed=1
  compare "$name" "$help" "$page" || { echo "FAIL: $name --help and $page differ"; failed=1; }
  if [ -z "$first_name" ] && [ -n "$(help_commands "$name" <"$help")" ]; then
    first_name=$name first_help=$help first_page=$page
  fi
done

# The check itself: each drift below must be found.
if [ -n "$first_name" ]; then
  cp "$first_help" "$work/option.help"
  echo "  $first_name tree MEDIUM [--brand-new]" >>"$work/option.help"
  cp "$first_help" "$work/command.help"
  echo "  $first_name brand-new MEDIUM" >>"$work/command.help"
  sed 's/^\.SH OPTIONS$/&\n.TP\n\\fB\\-\\-brand\\-new\\fR\nNew./' "$first_page" >"$work/option.1"
  sed 's/^\.fi$/'"$first_name"' brand\\-new \\fIMEDIUM\\fR\n&/' \
    "$first_page" >"$work/command.1"
  for drift in "option.help $first_page" "command.help $first_page" "$first_help option.1" "$first_help command.1"; do
    read -r help page <<<"$drift"
    [[ $help == /* ]] || help="$work/$help"
    [[ $page == /* ]] || page="$work/$page"
    if compare "$first_name" "$help" "$page" >/dev/null; then
      echo "FAIL: the check misses a drift ($(basename "$help") against $(basename "$page"))"
      failed=1
    fi
  done
fi

[ $failed -eq 0 ] && echo "man pages: render cleanly and agree with --help"
exit $failed

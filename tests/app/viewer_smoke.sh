#!/usr/bin/env bash
# Starts the real viewer on a DICOMDIR under a virtual X server, waits for its window to
# show the medium, dumps the screen and checks that it is not blank; then presses Enter in
# the tree, whose first series is selected, waits for the image window to show that
# series' first image, presses Down there, waits for the second image, and dumps and
# checks the screen again.
#
# Usage: viewer_smoke.sh VIEWER DICOMDIR OUT_FOLDER
# Leaves OUT_FOLDER/viewer-smoke.{xwd,png} and viewer-smoke-image.{xwd,png} (the screens)
# behind.
set -euo pipefail

viewer="$1"
dicomdir="$2"
out="$3"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$out"

export VELKA_SMOKE_VIEWER="$viewer" VELKA_SMOKE_DICOMDIR="$dicomdir" VELKA_SMOKE_OUT="$out"
export VELKA_SMOKE_CHECK="$here/screenshot_check.py"
# The real window system of the virtual X server, whatever the caller uses.
export QT_QPA_PLATFORM=xcb
# Settings of this run only, so the user's recent files are neither read nor changed.
XDG_CONFIG_HOME="$(mktemp -d)"
export XDG_CONFIG_HOME
trap 'rm -rf "$XDG_CONFIG_HOME"' EXIT

exec xvfb-run -a -s "-screen 0 1024x768x24 -br" bash -c '
  set -u
  "$VELKA_SMOKE_VIEWER" "$VELKA_SMOKE_DICOMDIR" &
  viewer=$!
  # Waits for a window of this title while the viewer runs; fails when it ends or after 30 s.
  wait_for_window() {
    for _ in $(seq 1 60); do
      if ! kill -0 "$viewer" 2>/dev/null; then
        echo "the viewer ended $2" >&2
        exit 1
      fi
      if xwininfo -root -tree 2>/dev/null | grep -qF "\"$1\""; then
        return 0
      fi
      sleep 0.5
    done
    echo "no window titled $1" >&2
    kill "$viewer"
    exit 1
  }
  # The title names the folder once the DICOMDIR is open.
  folder="$(cd "$(dirname "$VELKA_SMOKE_DICOMDIR")" && pwd)/"
  wait_for_window "Velka DICOMDIR Viewer ($folder)" "early"
  sleep 1 # let it paint
  xwd -root -silent > "$VELKA_SMOKE_OUT/viewer-smoke.xwd"
  python3 "$VELKA_SMOKE_CHECK" "$VELKA_SMOKE_OUT/viewer-smoke.xwd" "$VELKA_SMOKE_OUT/viewer-smoke.png" || exit 1

  # Enter in the tree opens the image window (and no longer ends the program).
  dialog="$(xdotool search --name "^Velka DICOMDIR Viewer \\(" | head -n 1)"
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  xdotool key Return
  wait_for_window "I0001 - Image" "when Enter was pressed in the tree"
  # The image window takes input beside the dialog: Down steps to the next image.
  image="$(xdotool search --name "^I0001 - Image\$" | head -n 1)"
  xdotool windowfocus --sync "$image" 2>/dev/null || true
  xdotool key Down
  wait_for_window "I0002 - Image" "when Down was pressed in the image window"
  sleep 1
  xwd -root -silent > "$VELKA_SMOKE_OUT/viewer-smoke-image.xwd"
  kill "$viewer"
  wait "$viewer" 2>/dev/null || true
  python3 "$VELKA_SMOKE_CHECK" "$VELKA_SMOKE_OUT/viewer-smoke-image.xwd" "$VELKA_SMOKE_OUT/viewer-smoke-image.png"
'

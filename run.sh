#!/usr/bin/env bash
# Installs what is missing, builds, and opens the sample medium (or the DICOMDIR given as
# the argument) in the viewer. Without a display it prints the medium's Patient / Study /
# Series / Image tree instead.
set -euo pipefail
cd "$(dirname "$0")"

build="${VELKA_BUILD_DIR:-build}"
dicomdir="${1:-samples/DICOMDIR}"

./scripts/install-deps.sh >&2
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cmake --build "$build" -j "$(nproc)" --target velka-dicomdir >&2
  echo "No display (DISPLAY and WAYLAND_DISPLAY are empty): printing the tree of $dicomdir instead of opening the viewer." >&2
  exec "./$build/bin/velka-dicomdir" tree "$dicomdir"
fi
cmake --build "$build" -j "$(nproc)" --target velka-dicomdir-viewer >&2
exec "./$build/bin/velka-dicomdir-viewer" "$dicomdir"

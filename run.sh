#!/usr/bin/env bash
# Installs what is missing, builds, and shows the sample medium (or the DICOMDIR given
# as the argument): its Patient / Study / Series / Image tree.
set -euo pipefail
cd "$(dirname "$0")"

./scripts/install-deps.sh >&2
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target velka-dicomdir >&2

dicomdir="${1:-samples/DICOMDIR}"
exec ./build/bin/velka-dicomdir tree "$dicomdir"

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs one of them for a while,
# under libFuzzer's memory limits: a single allocation above 512 MB or a process above
# 1.5 GB is a finding, like a crash. New inputs collect in build-fuzz/corpus/TARGET;
# findings (crash-*, oom-*, leak-*, timeout-*) land in build-fuzz/findings/TARGET.
#
#   fuzz/run.sh TARGET SECONDS      TARGET: load, image, dicomdir, medium_path or medium_check
set -euo pipefail
cd "$(dirname "$0")/.."

target="${1:?target: load, image, dicomdir, medium_path or medium_check}"
seconds="${2:-600}"

case "$target" in
  load) seeds=(tests/fixtures tests/corpus) ;;
  image) seeds=(tests/fixtures/imaging tests/corpus) ;;
  dicomdir) seeds=(tests/fixtures/medium samples tests/corpus) ;;
  medium_path) seeds=(fuzz/seeds/medium_path) ;;
  medium_check) seeds=(build-fuzz/seeds/medium_check) ;; # the DICOMDIRs, copied below
  *) echo "unknown target: $target" >&2; exit 2 ;;
esac

CXX=clang++ CC=clang cmake -S . -B build-fuzz -DVELKA_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target "velka_fuzz_$target" >/dev/null

if [ "$target" = medium_check ]; then
  mkdir -p build-fuzz/seeds/medium_check
  cp samples/DICOMDIR build-fuzz/seeds/medium_check/samples-DICOMDIR
  cp tests/fixtures/medium/DICOMDIR build-fuzz/seeds/medium_check/fixtures-medium-DICOMDIR
fi

corpus="build-fuzz/corpus/$target"
findings="build-fuzz/findings/$target"
mkdir -p "$corpus" "$findings"
dictionary=()
[ "$target" != medium_path ] && dictionary=(-dict=fuzz/dicom.dict)

exec "build-fuzz/bin/velka_fuzz_$target" "${dictionary[@]}" \
  -max_total_time="$seconds" -malloc_limit_mb=512 -rss_limit_mb=1536 -timeout=25 \
  -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" \
  "$corpus" "${seeds[@]}"

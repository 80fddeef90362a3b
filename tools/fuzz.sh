#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz and runs each for a few
# seconds on a copy of its seed corpus: the INI store, then the desktop-scale
# parsers. Exits non-zero when one finds a crash, leaving the input that
# caused it in build-fuzz/fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

build=build-fuzz
seconds=${FUZZ_SECONDS:-5}

CC=clang CXX=clang++ cmake -S . -B "$build" \
  -DSKL_FUZZ=ON -DSKL_TESTS=OFF -DSKL_BENCH=OFF >/dev/null
cmake --build "$build" --target skl_ini_fuzz skl_scale_fuzz -j"$(build_jobs)"
mkdir -p "$build/fuzz-artifacts"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT

# run_target NAME SEED_FOLDER WHAT
run_target() {
  rm -rf "${corpus:?}"/*
  cp "$2"/* "$corpus"/
  echo "== fuzzing $3 for ${seconds}s"
  if ! "$build/tests/fuzz/$1" -max_total_time="$seconds" -timeout=10 \
       -artifact_prefix="$build/fuzz-artifacts/" "$corpus"; then
    echo "fuzzing found a failure; inputs in $build/fuzz-artifacts/" >&2
    exit 1
  fi
}

run_target skl_ini_fuzz tests/fuzz/corpus "the INI store"
run_target skl_scale_fuzz tests/fuzz/scale_corpus "the desktop-scale parsers"

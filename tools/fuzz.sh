#!/usr/bin/env bash
# Builds the INI fuzz target with clang in build-fuzz and runs it for a few
# seconds on a copy of the seed corpus. Exits non-zero when it finds a crash,
# leaving the input that caused it in build-fuzz/fuzz-artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" clang libclang-rt-14-dev

build=build-fuzz
seconds=${FUZZ_SECONDS:-5}

CC=clang CXX=clang++ cmake -S . -B "$build" \
  -DSKL_FUZZ=ON -DSKL_TESTS=OFF -DSKL_BENCH=OFF >/dev/null
cmake --build "$build" --target skl_ini_fuzz -j"$(jobs)"

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp tests/fuzz/corpus/* "$corpus"/
mkdir -p "$build/fuzz-artifacts"

echo "== fuzzing the INI store for ${seconds}s"
if ! "$build/tests/fuzz/skl_ini_fuzz" -max_total_time="$seconds" -timeout=10 \
     -artifact_prefix="$build/fuzz-artifacts/" "$corpus"; then
  echo "fuzzing found a failure; inputs in $build/fuzz-artifacts/" >&2
  exit 1
fi

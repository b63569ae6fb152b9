#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice:
# a plain build, and a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# The plain build is also installed into a staging folder and what it installs
# is checked (scripts/check-install.sh). Both runs replay every seed of the
# fuzz targets; last, each target is fuzzed for 20 seconds (scripts/fuzz.sh),
# so that a broken invariant shows before it lands.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc)
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build build-test -j "$jobs"
ctest --test-dir build-test --output-on-failure -j "$jobs"
scripts/check-install.sh build-test

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKM5_SANITIZE=ON -DKM5_BENCHMARKS=OFF
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

scripts/fuzz.sh 20

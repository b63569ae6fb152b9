#!/usr/bin/env bash
# Installs what is missing, then builds and runs the whole test suite twice:
# a plain build, and a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# A third build with ThreadSanitizer builds and runs only the tests that run
# the program's threads (ctest label "threads"): the header reading pool, the
# batch PDF writers, the workstations sharing a settings file.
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

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKM5_TSAN=ON -DKM5_BENCHMARKS=OFF
mapfile -t threaded < <(ctest --test-dir build-tsan -N -L threads | sed -n 's/^ *Test *#[0-9]*: //p')
cmake --build build-tsan -j "$jobs" --target "${threaded[@]}"
ctest --test-dir build-tsan --output-on-failure -j "$jobs" -L threads

scripts/fuzz.sh 20

#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKM5_TESTS=OFF -DKM5_BENCHMARKS=OFF
cmake --build build --target km5
exec build/app/km5

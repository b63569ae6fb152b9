#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of
# seconds (60 by default), starting from the seed corpus in tests/fuzz/corpus/
# (typical passport and settings files, date texts, small tables).
# Exits non-zero when a target finds a crash or a broken invariant; the input
# that shows it is left in build-fuzz/findings/.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || (( seconds < 1 )); then
    echo "usage: scripts/fuzz.sh [seconds]" >&2
    exit 2
fi
targets=(fuzz_inidocument fuzz_editmask fuzz_datetext fuzz_passportfile fuzz_gridsort
    fuzz_settingscommands fuzz_numberledger)

# Optimised, assertions kept: the targets run several times as many inputs a
# second as at -O0.
cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-g -O2" \
    -DCMAKE_CXX_COMPILER=clang++ -DKM5_FUZZ=ON -DKM5_TESTS=OFF -DKM5_BENCHMARKS=OFF
cmake --build build-fuzz --target "${targets[@]}"

# The targets that work on real files make them in a temporary folder; in
# memory when the machine has one, since every run writes several files.
[ -d /dev/shm ] && [ -w /dev/shm ] && export TMPDIR=/dev/shm
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings=build-fuzz/findings
mkdir -p "$findings"

status=0
for target in "${targets[@]}"; do
    echo "== $target: ${seconds}s"
    # New inputs go into the first folder; the committed seeds stay as they are.
    # ASan keeps the call stack of every allocation site it sees, about 1 MB
    # more a second in the longest runs, so the resident limit is raised; one
    # allocation beyond 2 GB still counts as a finding.
    mkdir -p "$work/$target"
    if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
        -rss_limit_mb=6144 -malloc_limit_mb=2048 \
        -artifact_prefix="$findings/$target-" -print_final_stats=1 \
        "$work/$target" "tests/fuzz/corpus/$target"; then
        echo "$target: failure, input kept in $findings/" >&2
        status=1
    fi
done
exit $status

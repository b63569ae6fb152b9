#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given number of
# seconds (60 by default), starting from a small corpus of typical inputs.
# Exits non-zero as soon as a target finds a crash or a broken invariant; the
# input that shows it is left in build-fuzz/findings/.
#   scripts/fuzz.sh [seconds]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
if ! [[ $seconds =~ ^[0-9]+$ ]] || (( seconds < 1 )); then
    echo "usage: scripts/fuzz.sh [seconds]" >&2
    exit 2
fi
targets=(fuzz_inidocument fuzz_editmask fuzz_datetext)

cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_COMPILER=clang++ -DKM5_FUZZ=ON -DKM5_TESTS=OFF -DKM5_BENCHMARKS=OFF
cmake --build build-fuzz --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
findings=build-fuzz/findings
mkdir -p "$findings"

# Seeds: passport and settings files in Windows-1251 with CR LF, odd line ends,
# and the texts the masked fields start with.
seed() { printf "$2" > "$work/$1"; }
mkdir -p "$work/fuzz_inidocument" "$work/fuzz_editmask" "$work/fuzz_datetext"
seed fuzz_inidocument/passport '[Header]\r\nFirmName=\xca\xe2\xe0\xe4\xf0\xe8\xee\xed\r\nTown=\xe3. \xdd\xed\xf1\xea\r\nDate=  6 \xec\xe0\xff 2000\xe3.\r\nNumber=\xb9 0000\r\n[CommonData]\r\nRz= Rz 5  \r\nCl=_5920_\r\n[Sign]\r\nPoveritel=\r\n'
seed fuzz_inidocument/settings '; settings\r\n[Setting]\r\nFilePath=/home/user/\r\nNumber=0x1F\r\n\r\n[Header]\r\nNumber=$7FFF\r\n'
seed fuzz_inidocument/lineends '[a]\nk = v\r[A]\r\n  [ b ]\nk=\n=x\nno key\n[c'
seed fuzz_inidocument/ops '[S]\r\nk=1\r\n\x05\x03\x01\x02\x00\x04\x01\x07'
seed fuzz_editmask/rz ' Rz 5  \x00'
seed fuzz_editmask/centre '_0.2_\x01'
seed fuzz_editmask/cl '_5920_\x02'
seed fuzz_editmask/time '_33,70_\x03'
seed fuzz_editmask/mm '0,10\x04'
seed fuzz_editmask/number '  42\x05'
seed fuzz_editmask/utf16 '_\x005\x009\x00\x01'
seed fuzz_datetext/date '\x05\x03\x07\x00\x00 24 \xe0\xe2\xe3\xf3\xf1\xf2\xe0 1999\xe3.'
seed fuzz_datetext/none '\x01\x02\x03\x01\x00\xcd\xc5\xd2'

status=0
for target in "${targets[@]}"; do
    echo "== $target: ${seconds}s"
    mkdir -p "$work/$target.corpus"
    if ! ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
        "build-fuzz/tests/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
        -artifact_prefix="$findings/$target-" -print_final_stats=1 \
        "$work/$target.corpus" "$work/$target"; then
        echo "$target: failure, input kept in $findings/" >&2
        status=1
    fi
done
exit $status

#!/usr/bin/env bash
# Builds the benchmarks and runs them; each program ends with lines
#   ratio <name>: <x> (<what>, higher is better, target >= <t>)
# x is ours against the peer tool as a speed (the peer's time over ours, or our
# throughput over the peer's): 1.0 or more means we are at least as fast.
# Extra arguments go to the benchmark program (e.g. --benchmark_filter=crc32).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$top/build}  # BUILD_DIR: another build folder
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_BENCH=ON >/dev/null
cmake --build "$dir" --target common_bench base64_bench -j2
"$dir/bench/common_bench" "$@"
# The base64 coder on download chunks against OpenSSL's.
"$dir/bench/base64_bench"
# The server engine's chunked download against nginx with ranged requests.
"$top/bench/server_download.sh"

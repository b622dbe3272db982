#!/usr/bin/env bash
# Small job round trips to the peer application server (tools/appserver) on a free
# loopback port, measured in one run: TNServer::ProcessJob over HTTP with a 300-byte
# ECHO task (the answer is of about the same size) against one curl process posting
# the same requests, as recorded from the updater, over one kept-alive connection.
# COUNT round trips per run (default 5000), ROUNDS runs of each, alternating (default
# 5), so that both see the same load of a shared machine. Prints one line per round,
# the medians and "ratio job_process: <x> (our requests per second / curl's, higher
# is better, target >= 1.00)".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$top/build}  # BUILD_DIR: another build folder
count=${COUNT:-5000}
rounds=${ROUNDS:-5}
command -v curl >/dev/null || { echo "curl is missing (apt-get install curl)" >&2; exit 1; }
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_BENCH=ON >/dev/null
cmake --build "$dir" --target job_process_bench appserver -j2 >/dev/null

. "$top/bench/lib.sh"
bench_begin job-process-bench

mkdir "$work/reference"
# The server's request log (one line per request) goes to a file, the same work for
# both clients.
start_appserver "$dir/tools/appserver/appserver" "$work/reference"
"$dir/bench/job_process_bench" "http://127.0.0.1:$app_port/" "$count" "$rounds" "$work"
echo "load: $(uptime)"

#!/usr/bin/env bash
# Small job round trips over CORBA to the peer application server (tools/appserver
# with --corba-port) on free loopback ports, measured in one run: TNServer::ProcessJob
# over the CORBA transport and the built servintf.dll with the 300-byte ECHO task of
# job_process.sh against the same calls made directly with the omniORB stubs
# (corba_job_process_bench), the same bytes and session id. COUNT calls per round
# (default 5000), ROUNDS rounds of each, alternating (default 5). Prints one line per
# round, the medians and "ratio corba_job_process: <x> (our calls per second /
# omniORB stubs', higher is better, target >= 0.70)".
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$top/build}  # BUILD_DIR: another build folder
count=${COUNT:-5000}
rounds=${ROUNDS:-5}
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_BENCH=ON >/dev/null
cmake --build "$dir" --target corba_job_process_bench servintf appserver -j2 >/dev/null

. "$top/bench/lib.sh"
bench_begin corba-job-process-bench

mkdir "$work/reference"
# The server's request log (one line per request) goes to a file, the same work for
# both clients.
start_appserver "$dir/tools/appserver/appserver" "$work/reference" --corba-port 0
"$dir/bench/corba_job_process_bench" "127.0.0.1:$corba_port" "$count" "$rounds"
echo "load: $(uptime)"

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

work=$(mktemp -d "${TMPDIR:-/tmp}/corba-job-process-bench.XXXXXX")
server=
stop_server() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_server EXIT

mkdir "$work/reference"
# The login writes the run log: it stays inside the temporary folder.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

# The server prints its HTTP and CORBA ports on stdout; its request log (one line
# per request) goes to a file, the same work for both clients.
"$dir/tools/appserver/appserver" "$work/reference" --port 0 --corba-port 0 >"$work/appserver.out" \
  2>"$work/appserver.log" &
server=$!
port=
for ((i = 0; i < 100; i++)); do
  port=$(sed -n 's/^corba listening on \([0-9]*\)$/\1/p' "$work/appserver.out")
  [[ -z $port ]] || break
  sleep 0.1
done
[[ -n $port ]] || { echo "the peer server did not start:" >&2; cat "$work/appserver.log" >&2; exit 1; }

"$dir/bench/corba_job_process_bench" "127.0.0.1:$port" "$count" "$rounds"
echo "load: $(uptime)"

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

work=$(mktemp -d "${TMPDIR:-/tmp}/job-process-bench.XXXXXX")
server=
stop_server() {
  if [[ -n $server ]]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap stop_server EXIT
# The login writes the run log: it stays inside the temporary folder.
export XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data"

mkdir "$work/reference"
# The server prints its port on stdout; its request log (one line per request) goes
# to a file, the same work for both clients.
"$dir/tools/appserver/appserver" "$work/reference" --port 0 >"$work/appserver.out" 2>"$work/appserver.log" &
server=$!
port=
for ((i = 0; i < 100; i++)); do
  port=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$work/appserver.out")
  [[ -z $port ]] || break
  sleep 0.1
done
[[ -n $port ]] || { echo "the peer server did not start:" >&2; cat "$work/appserver.log" >&2; exit 1; }

"$dir/bench/job_process_bench" "http://127.0.0.1:$port/" "$count" "$rounds" "$work"
echo "load: $(uptime)"

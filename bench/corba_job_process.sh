#!/usr/bin/env bash
# Small job round trips over CORBA to the peer application server (tools/appserver
# with --corba-port) on free loopback ports: the 300-byte ECHO task of job_process.sh
# sent directly with the omniORB stubs (corba_stubs_bench), COUNT calls per round
# (default 5000), ROUNDS rounds (default 5). Prints one line per round and the
# median calls per second: the peer rate that the updater's session over
# servintf.dll is to reach at least 0.7x of in the same run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$top/build}  # BUILD_DIR: another build folder
count=${COUNT:-5000}
rounds=${ROUNDS:-5}
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_BENCH=ON >/dev/null
cmake --build "$dir" --target corba_stubs_bench appserver -j2 >/dev/null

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
# The server prints its HTTP and CORBA ports on stdout; its request log goes to a
# file.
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

"$dir/bench/corba_stubs_bench" "corbaloc:iiop:1.2@127.0.0.1:$port/TransactEngine" "$count" "$rounds"
echo "load: $(uptime)"

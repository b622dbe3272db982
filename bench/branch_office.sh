#!/usr/bin/env bash
# An update of a branch-office workstation over a slow link, against the tools that
# an administrator would use instead, measured in one run. Every tool reaches its
# server through the same link emulator (tools/linkrelay: a one-way delay and a
# rate in each direction, shared by all connections) on 127.0.0.1:
#   ours    the server engine's whole update (compare_files, every get_file, the
#           durable commit) from the peer server (tools/appserver), with the
#           connection settings that a client has by default (answers packed)
#   rsync   rsync -az from an rsync daemon serving the same folder
#   nginx   the same files from nginx as whole files, with curl, several in
#           parallel over kept connections (as a browser would); it is told which
#           files to fetch, so it compares nothing, and it does not sync
# The client folder is real binaries: the machine's own shared libraries (regular
# files up to 16 MiB, by name, until about MB megabytes, default 150), in a folder
# "lib" of the client folder. Two updates:
#   cold     the client folder is empty
#   changed  the client holds the release, with every tenth file another build of
#            it (its bytes differ throughout, so that rsync's delta transfer finds
#            nothing to reuse, as after a rebuild of the binary; with small edits
#            rsync would send only the edits, which a whole-file protocol cannot)
# over two links: LINKS, default "20:100 60:20" (round trip in ms : Mbit/s).
# Each figure is the median of RUNS runs (default 3), the tools taken in turns.
# Prints the times, our processor time and peak memory, what the link alone would need for the bytes that each tool
# sent (from the relay's count), and the ratio lines (higher is better):
#   ratio branch_office_<case>_<link>_rsync: rsync's time / ours (target >= 1.0)
#   ratio branch_office_<case>_<link>_nginx: nginx's time / ours (target > 1.0)
# with the load average (uptime) beside them. IN_FLIGHT sets ours' files in flight;
# CASES (default "cold changed") the updates measured.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$top/build}  # BUILD_DIR: another build folder
runs=${RUNS:-3}
mb=${MB:-150}
links=${LINKS:-"20:100 60:20"}
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_BENCH=ON >/dev/null
cmake --build "$dir" --target server_download_bench appserver linkrelay -j2 >/dev/null
bench="$dir/bench/server_download_bench"
appserver="$dir/tools/appserver/appserver"
relay="$dir/tools/linkrelay/linkrelay"
command -v rsync >/dev/null || { echo "rsync is missing (apt-get install rsync)" >&2; exit 1; }

. "$top/bench/lib.sh"
bench_begin branch-office-bench

# The release: shared libraries of the machine, by name, until the size is reached.
ref="$work/reference"
mkdir -p "$ref/lib"
find /usr/lib/x86_64-linux-gnu -maxdepth 1 -type f -name '*.so*' -size -16M -printf '%f\n' | LC_ALL=C sort |
  while read -r name; do
    cp -p "/usr/lib/x86_64-linux-gnu/$name" "$ref/lib/"
    [ "$(du -sm "$ref/lib" | cut -f1)" -ge "$mb" ] && break
  done
files=$(ls "$ref/lib" | wc -l)
bytes=$(du -sb "$ref/lib" | cut -f1)
(cd "$ref/lib" && ls) >"$work/all.list"
awk 'NR % 10 == 0' "$work/all.list" >"$work/changed.list"
cat >"$work/resources.xml" <<'EOF'
<RESOURCELIST><RESOURCE><RESOURCE NAME="CLIENT" REQUIRED="1"><ITEM><ITEM PATH="lib\*"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>
EOF

# The old release on the client: the same files, every tenth another build of it
# (each byte changed, the size and time kept apart from the release's).
old="$work/old"
cp -a "$ref" "$old"
while read -r name; do
  python3 -c 'import sys; p = sys.argv[1]; d = open(p, "rb").read(); open(p, "wb").write(d.translate(bytes(i ^ 0x5A for i in range(256))) + b"\0")' \
    "$old/lib/$name"
  touch -d @1700000000 "$old/lib/$name"
done <"$work/changed.list"

start_appserver "$appserver" "$ref" --resource-description "$work/resources.xml" --strict-offsets
start_nginx "$ref"
rsync_port=
for try in $(seq 20); do
  port=$((20000 + (RANDOM * 32768 + RANDOM + try) % 40000))
  port_free "$port" || continue
  cat >"$work/rsyncd.conf" <<EOF
use chroot = no
uid = $(id -u)
gid = $(id -g)
[ref]
path = $ref
read only = yes
EOF
  rsync --daemon --no-detach --address=127.0.0.1 --port="$port" --config="$work/rsyncd.conf" \
    --log-file="$work/rsyncd.log" &
  bench_pids+=("$!")
  for ((i = 0; i < 50; i++)); do port_free "$port" || { rsync_port=$port; break 2; }; sleep 0.1; done
done
[ -n "$rsync_port" ] || { echo "the rsync daemon did not start" >&2; exit 1; }

# start_relay <round trip ms> <Mbit/s>: the link in front of the three servers; sets
# relay_pid, our_port, rsync_relay and nginx_relay.
start_relay() {
  "$relay" --delay "$(awk -v r="$1" 'BEGIN { print r / 2 }')" --rate "$2" --stats "$work/relay.stats" --forward "0:$app_port" \
    --forward "0:$rsync_port" --forward "0:$nginx_port" >"$work/relay.out" &
  relay_pid=$!
  bench_pids+=("$relay_pid")
  for ((i = 0; i < 50; i++)); do [ "$(cat "$work/relay.out" 2>/dev/null | wc -l)" -ge 3 ] && break; sleep 0.1; done
  our_port=$(sed -n "s/^forward \([0-9]*\) -> $app_port$/\1/p" "$work/relay.out")
  rsync_relay=$(sed -n "s/^forward \([0-9]*\) -> $rsync_port$/\1/p" "$work/relay.out")
  nginx_relay=$(sed -n "s/^forward \([0-9]*\) -> $nginx_port$/\1/p" "$work/relay.out")
  [ -n "$our_port" ] && [ -n "$rsync_relay" ] && [ -n "$nginx_relay" ] || { echo "the relay did not start" >&2; exit 1; }
}
stop_relay() { kill "$relay_pid" && wait "$relay_pid" 2>/dev/null || true; }

# client_for <case>: a fresh client folder for the update.
client_for() {
  rm -rf "$work/client"
  if [ "$1" = cold ]; then mkdir -p "$work/client/lib"; else cp -a "$old" "$work/client"; fi
}
same_as_release() { diff -r "$ref/lib" "$work/client/lib" >/dev/null || { echo "$1 left the folder unlike the release" >&2; exit 1; }; }

# link_bytes: the bytes that have come back over the link so far.
link_bytes() { sleep 0.2; sed -n 's/^up [0-9]* down \([0-9]*\)$/\1/p' "$work/relay.stats"; }

# measured <times> <bytes> <command...>: the command timed, and the bytes it had
# sent back over the link.
measured() {
  local -n sizes=$2
  local before
  before=$(link_bytes)
  timed "$1" "${@:3}"
  sizes+=($(($(link_bytes) - before)))
}

# ours, and the processor time that it and the peer server used, added to ours_cpu.
run_ours() {
  local before out
  before=$(cpu_of "$app_pid")
  out=$("$bench" sync "$our_port" "$work/client" 'lib\*' ${IN_FLIGHT:+"$IN_FLIGHT"})
  ours_rss+=("$(value peak_rss_kib <<<"$out")")
  ours_cpu+=("$(awk -v a="$(value cpu_seconds <<<"$out")" -v b="$(cpu_of "$app_pid")" -v c="$before" 'BEGIN { printf "%.2f", a + b - c }')")
}
run_rsync() { rsync -az "rsync://127.0.0.1:$rsync_relay/ref/lib/" "$work/client/lib/"; }
run_nginx() {  # list
  sed "s|.*|url = \"http://127.0.0.1:$nginx_relay/lib/&\"\noutput = \"$work/client/lib/&\"|" "$1" >"$work/curl.cfg"
  curl --silent --no-progress-meter --fail --parallel --parallel-max 6 --config "$work/curl.cfg"
}

echo "client folder: $files files, $((bytes / 1000000)) MB of shared libraries; changed: $(wc -l <"$work/changed.list") files"
for link in $links; do
  rtt=${link%%:*} rate=${link##*:}
  start_relay "$rtt" "$rate"
  for case in ${CASES:-cold changed}; do
    ours=() rsyncs=() nginxes=() ours_b=() rsync_b=() nginx_b=() ours_cpu=() ours_rss=()
    list="$work/all.list"
    [ "$case" = changed ] && list="$work/changed.list"
    for ((r = 0; r < runs; r++)); do
      client_for "$case" && measured ours ours_b run_ours && same_as_release ours
      client_for "$case" && measured rsyncs rsync_b run_rsync && same_as_release rsync
      client_for "$case" && measured nginxes nginx_b run_nginx "$list" && same_as_release nginx
    done
    if grep -q "does not follow a served chunk" "$work/appserver.log" ||
      grep -q "action=CLIENTUPDATE.get_file .*result=error" "$work/appserver.log"; then
      echo "ours asked for a chunk out of the protocol's order:" >&2
      grep -E "does not follow|get_file .*result=error" "$work/appserver.log" | head >&2
      exit 1
    fi
    o=$(median "${ours[@]}") s=$(median "${rsyncs[@]}") n=$(median "${nginxes[@]}")
    load=$(uptime | sed 's/.*load average: //')
    awk -v c="$case" -v rtt="$rtt" -v rate="$rate" -v o="$o" -v s="$s" -v n="$n" -v load="$load" -v runs="$runs" \
      -v oc="$(median "${ours_cpu[@]}")" -v orss="$(printf '%s\n' "${ours_rss[@]}" | sort -n | tail -1)" -v ob="$(median "${ours_b[@]}")" -v sb="$(median "${rsync_b[@]}")" -v nb="$(median "${nginx_b[@]}")" 'BEGIN {
      printf "%s update, %d ms round trip, %d Mbit/s, median of %d runs: ours %.2f s, rsync -az %.2f s, nginx + curl %.2f s (load %s)\n", c, rtt, rate, runs, o, s, n, load
      printf "  processor time of ours (updater and peer server): %.2f s; peak RSS of the updater %.1f MiB\n", oc, orss / 1024
      printf "  bytes back over the link and the time that the link alone needs for them: ours %.1f MB %.2f s, rsync %.1f MB %.2f s, nginx %.1f MB %.2f s\n", ob / 1e6, ob * 8 / rate / 1e6, sb / 1e6, sb * 8 / rate / 1e6, nb / 1e6, nb * 8 / rate / 1e6
      printf "ratio branch_office_%s_%dms_%dmbit_rsync: %.2f (rsync time / ours, higher is better, target >= 1.0)\n", c, rtt, rate, s / o
      printf "ratio branch_office_%s_%dms_%dmbit_nginx: %.2f (nginx + curl time / ours, higher is better, target > 1.0)\n", c, rtt, rate, n / o
    }'
  done
  stop_relay
done
echo "load: $(uptime)"

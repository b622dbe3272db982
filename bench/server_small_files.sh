#!/usr/bin/env bash
# The server engine's update of many small files against plain HTTP, measured in one
# run on one generated reference folder (2,000 files of 1-50 KB in ten folders;
# FILES changes the count) in a temporary folder:
#   ours   the server engine's whole update (TUpdateFromServer::UpdateFiles) from the
#          peer server (tools/appserver) on 127.0.0.1 into an empty client folder:
#          compare_files, a get_file request for each file, the durable commit
#   peer   nginx on 127.0.0.1 serving the same folder, each file fetched by one
#          request over one kept-alive libcurl handle and written below an empty
#          folder, then the file system synced (the update syncs its files too)
# IN_FLIGHT sets the get_file requests that ours keeps in flight (the updater's
# default without it). Each is the median of RUNS runs (default 5), taken in turns.
# Prints the times, the processor time of client and server together for each, the
# peak resident memory of the update, and the ratio line (higher is better):
#   ratio server_small_files: our file rate / the peer's (target >= 0.9)
# and the load average. The folder is removed and both servers stopped at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$top/build}  # BUILD_DIR: another build folder
runs=${RUNS:-5}
files=${FILES:-2000}
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_BENCH=ON >/dev/null
cmake --build "$dir" --target server_download_bench appserver -j2 >/dev/null
bench="$dir/bench/server_download_bench"

. "$top/bench/lib.sh"
bench_begin server-small-files-bench

ref="$work/reference"
mkdir -p "$ref"
"$bench" generate-many "$ref" "$files" >"$work/list"
cat >"$work/resources.xml" <<'EOF'
<RESOURCELIST><RESOURCE><RESOURCE NAME="CLIENT" REQUIRED="1"><ITEM><ITEM PATH="d*\*.DAT"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>
EOF
start_appserver "$dir/tools/appserver/appserver" "$ref" --resource-description "$work/resources.xml"
start_nginx "$ref"

sum() { awk -v a="$1" -v b="$2" -v c="$3" 'BEGIN { printf "%.3f", a + b - c }'; }

ours=() peer=() rss=() ours_cpu=() peer_cpu=()
for ((i = 0; i < runs; i++)); do
  rm -rf "$work/fetched" && mkdir "$work/fetched" && sync
  before=$(cpu_of "$nginx_pid")
  out=$("$bench" files "http://127.0.0.1:$nginx_port/" "$work/list" "$work/fetched")
  peer+=("$(value seconds <<<"$out")")
  peer_cpu+=("$(sum "$(value cpu_seconds <<<"$out")" "$(cpu_of "$nginx_pid")" "$before")")
  rm -rf "$work/client" && mkdir "$work/client" && sync
  before=$(cpu_of "$app_pid")
  out=$("$bench" update "$app_port" "$work/client" ${IN_FLIGHT:+"$IN_FLIGHT"})
  ours+=("$(value seconds <<<"$out")")
  ours_cpu+=("$(sum "$(value cpu_seconds <<<"$out")" "$(cpu_of "$app_pid")" "$before")")
  rss+=("$(value peak_rss_kib <<<"$out")")
  diff -r -x Nerim2Clnt.ini -x .~updater "$ref" "$work/client" >/dev/null ||
    { echo "the client folder differs from the reference" >&2; exit 1; }
done

awk -v inflight="${IN_FLIGHT:-default}" -v files="$files" -v runs="$runs" \
  -v o="$(median "${ours[@]}")" -v p="$(median "${peer[@]}")" \
  -v oc="$(median "${ours_cpu[@]}")" -v pc="$(median "${peer_cpu[@]}")" \
  -v rss="$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)" 'BEGIN {
  printf "%d files of 1-50 KB, median of %d runs, requests in flight: %s\n", files, runs, inflight
  printf "ours (server engine update)   %.3f s  %7.0f files/s\n", o, files / o
  printf "nginx + curl, one request each %.3f s  %7.0f files/s\n", p, files / p
  printf "processor time, client and server together: ours %.3f s, nginx + curl %.3f s\n", oc, pc
  printf "peak RSS (update) %.1f MiB\n", rss / 1024
  printf "ratio server_small_files: %.2f (our file rate / nginx + curl, higher is better, target >= 0.90)\n", p / o
}'
echo "load: $(uptime)"

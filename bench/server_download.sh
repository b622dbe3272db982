#!/usr/bin/env bash
# The server engine's chunked download against plain ranged HTTP, measured in one run
# on one generated file (256 MiB; MIB changes it) in a temporary folder:
#   ours    TUpdateFromServer::DownloadFile from the peer server (tools/appserver) on
#           127.0.0.1: get_file requests of 100000 bytes, base64 in XML, not packed
#   ranges  nginx on 127.0.0.1 serving the same file, fetched in the same count of
#           100000-byte ranges over one kept-alive libcurl handle and written to a
#           file that is synced at the end, as ours writes and commits its file
#   whole   the same file from nginx in one request (for scale only)
# IN_FLIGHT sets the get_file requests that ours keeps in flight (the updater's
# default without it). Each is the median of RUNS runs (default 5), taken in turns.
# Prints the times and throughputs, the processor time that client and server used
# together for ours and for the ranges (less sensitive than the times to other work
# on the machine), the peak resident memory of the downloading process (target:
# below 64 MiB) and the ratio lines (higher is better):
#   ratio server_download: our throughput / that of the ranges (target >= 0.6 on a
#         quiet machine)
#   ratio server_download_cpu: processor time of the ranges / ours (target >= 0.45)
# The load average (uptime) is printed beside them. The folder is removed and both
# servers stopped at the end.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$top/build}  # BUILD_DIR: another build folder
runs=${RUNS:-5}
mib=${MIB:-256}
chunk=100000
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_BENCH=ON >/dev/null
cmake --build "$dir" --target server_download_bench appserver -j2 >/dev/null
bench="$dir/bench/server_download_bench"
appserver="$dir/tools/appserver/appserver"

. "$top/bench/lib.sh"
bench_begin server-download-bench

size=$((mib * 1024 * 1024))
ref="$work/reference"
mkdir -p "$ref"
"$bench" generate "$ref/update.bin" "$size"
cat >"$work/resources.xml" <<'EOF'
<RESOURCELIST><RESOURCE><RESOURCE NAME="CLIENT" REQUIRED="1"><ITEM><ITEM PATH="*.bin"/></ITEM></RESOURCE></RESOURCE></RESOURCELIST>
EOF

start_appserver "$appserver" "$ref" --resource-description "$work/resources.xml"
start_nginx "$ref"
url="http://127.0.0.1:$nginx_port/update.bin"

sum() { awk -v a="$1" -v b="$2" -v c="$3" 'BEGIN { printf "%.3f", a + b - c }'; }

ours=() ranges=() whole=() rss=() ours_cpu=() ranges_cpu=()
for ((i = 0; i < runs; i++)); do
  before=$(cpu_of "$nginx_pid")
  out=$("$bench" ranges "$url" "$size" "$chunk" "$work/ranges.bin")
  ranges+=("$(value seconds <<<"$out")")
  ranges_cpu+=("$(sum "$(value cpu_seconds <<<"$out")" "$(cpu_of "$nginx_pid")" "$before")")
  cmp -s "$ref/update.bin" "$work/ranges.bin" || { echo "the file fetched in ranges differs" >&2; exit 1; }
  rm -f "$work/ranges.bin"
  whole+=("$("$bench" whole "$url" "$size" | value seconds)")
  rm -rf "$work/client" && mkdir "$work/client"
  before=$(cpu_of "$app_pid")
  out=$("$bench" download "$app_port" "$work/client" '\update.bin' ${IN_FLIGHT:+"$IN_FLIGHT"})
  ours+=("$(value seconds <<<"$out")")
  ours_cpu+=("$(sum "$(value cpu_seconds <<<"$out")" "$(cpu_of "$app_pid")" "$before")")
  rss+=("$(value peak_rss_kib <<<"$out")")
  cmp -s "$ref/update.bin" "$work/client/update.bin" || { echo "the downloaded file differs" >&2; exit 1; }
done

awk -v inflight="${IN_FLIGHT:-default}" -v mib="$mib" -v size="$size" -v chunk="$chunk" -v runs="$runs" \
  -v o="$(median "${ours[@]}")" -v r="$(median "${ranges[@]}")" -v w="$(median "${whole[@]}")" \
  -v oc="$(median "${ours_cpu[@]}")" -v rc="$(median "${ranges_cpu[@]}")" \
  -v rss="$(printf '%s\n' "${rss[@]}" | sort -n | tail -1)" 'BEGIN {
  printf "file %d MiB, %d requests of %d bytes, median of %d runs, requests in flight: %s\n", mib, int((size + chunk - 1) / chunk), chunk, runs, inflight
  printf "ours (server engine)   %.3f s  %7.1f MB/s\n", o, size / o / 1e6
  printf "nginx + curl, ranges   %.3f s  %7.1f MB/s\n", r, size / r / 1e6
  printf "nginx + curl, whole    %.3f s  %7.1f MB/s\n", w, size / w / 1e6
  printf "processor time, client and server together: ours %.3f s, nginx + curl (ranges) %.3f s\n", oc, rc
  printf "peak RSS (download) %.1f MiB\n", rss / 1024
  printf "ratio server_download: %.2f (our throughput / nginx ranges, higher is better, target >= 0.60)\n", r / o
  printf "ratio server_download_cpu: %.2f (nginx + curl processor time / ours, higher is better, target >= 0.45)\n", rc / oc
}'
echo "load: $(uptime)"

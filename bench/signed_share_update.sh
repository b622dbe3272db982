#!/usr/bin/env bash
# The cost of signed updates on the share engine, measured in one run on one generated
# tree (10,000 files, about 1 GiB, in 50 folders) in a temporary folder: the cold
# update into an empty client folder with a trusted key configured (the release's
# manifest checked, every copied file hashed with SHA-256) against the same update
# without a key ("cold" as in share_update.sh: the client folder is empty; the share
# is read from the page cache, where the copy is cheapest and hashing costs most).
# Before each run a sync writes out what is dirty; the two sides take turns in who
# goes first. Each is the median of RUNS runs (default 5). Prints the times and the ratio line "ratio signed_cold: <x>
# (unsigned time / signed time, higher is better, target >= 0.71)": the signed update
# may take at most 1.4 times as long. FILES changes the number of files.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$top/build}  # BUILD_DIR: another build folder
runs=${RUNS:-5}
files=${FILES:-10000}
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_BENCH=ON >/dev/null
cmake --build "$dir" --target share_update_bench updater-sign -j2 >/dev/null
bench="$dir/bench/share_update_bench"
sign="$dir/tools/updater-sign/updater-sign"

. "$top/bench/lib.sh"
bench_begin signed-share-update-bench
share="$work/share"

"$bench" generate "$share" "$files"
du -sh "$share" | awk '{ print "tree size " $1 }'
"$sign" keygen "$work/key.pem" > "$work/key.pub"
UPDATER_HKLM_DB="$work/trusted.db" "$sign" trust "$(cat "$work/key.pub")" >/dev/null
"$sign" manifest "$share" --key "$work/key.pem" --serial 1 --days 1 >/dev/null

signed=() unsigned=()
run_side() {  # <hive> <array>
  rm -rf "$work/client" "$work/config" && mkdir "$work/client"
  sync
  timed "$2" env UPDATER_HKLM_DB="$1" "$bench" update "$share" "$work/client"
  diff -r -x .~updater -x 'update.manifest*' "$share" "$work/client" >/dev/null ||
    { echo "the client folder differs from the share" >&2; exit 1; }
}
for ((i = 0; i < runs; i++)); do
  if ((i % 2)); then
    run_side "$work/trusted.db" signed; run_side "$work/none.db" unsigned
  else
    run_side "$work/none.db" unsigned; run_side "$work/trusted.db" signed
  fi
done

awk -v s="$(median "${signed[@]}")" -v u="$(median "${unsigned[@]}")" 'BEGIN {
  printf "signed_cold ours %.3f s, without a key %.3f s\n", s, u
  printf "ratio signed_cold: %.2f (unsigned time / signed time, higher is better, target >= 0.71)\n", u / s
}'
echo "load: $(uptime)"

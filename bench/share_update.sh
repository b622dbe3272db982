#!/usr/bin/env bash
# The share engine against the system's copy tools, measured in one run on one
# generated tree (10,000 files, about 1 GiB, in 50 folders) in a temporary folder:
#   cold          update into an empty client folder    against  cp -a
#   cold_durable  the same update                       against  cp -a && sync
#   unchanged     re-run with nothing changed           against  rsync -a --delete
#   changed       re-run after 1% of the files changed  against  rsync -a --delete
#   changed_durable  the same re-run                    against  rsync -a --delete && sync
# The update syncs its data before it commits and cp -a does not, so cold_durable is
# the like-for-like cold comparison: cp -a and the sync after it are timed together;
# changed_durable is that comparison for the changed re-run.
# Before each cold and each changed run of each side a sync writes out what is dirty,
# so that neither side pays for the other's writes (the update's sync would write out
# the peer's copies too). The durable cold runs take turns in who goes first: a disk
# that is still busy with the gigabyte just written slows whoever comes next. Each is
# the median of RUNS runs (default 5) of the
# whole program, start to end. Prints the times of each measurement and its ratio line,
# "ratio <name>: <x> (peer time / our time, higher is better, target >= <t>)" (above
# 1.0 means faster than the peer tool), and the peak resident memory of the update.
# Targets: cold_durable 1.0 or more, unchanged 1.67 or more (our time at most 0.6 of
# rsync's), changed_durable 1.43 or more (at most 0.7 of the time of rsync and the sync
# after it: our run is durable, rsync's is not; changed, against rsync alone, is shown
# without a target); peak RSS below 64 MiB. The
# tree is removed at the end. FILES changes the number of files.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${BUILD_DIR:-$top/build}  # BUILD_DIR: another build folder
runs=${RUNS:-5}
files=${FILES:-10000}
command -v rsync >/dev/null || { echo "rsync is missing (apt-get install rsync)" >&2; exit 1; }
cmake -S "$top" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DUPDATER_BENCH=ON >/dev/null
cmake --build "$dir" --target share_update_bench -j2 >/dev/null
bench="$dir/bench/share_update_bench"

. "$top/bench/lib.sh"
bench_begin share-update-bench
share="$work/share"

report() {  # name ours peer peer-name [target]
  awk -v n="$1" -v o="$2" -v p="$3" -v t="$4" -v g="${5:-}" 'BEGIN {
    target = g == "" ? "no target set" : sprintf("target >= %.2f", g)
    printf "%-10s ours %.3f s, %s %.3f s\n", n, o, t, p
    printf "ratio %s: %.2f (peer time / our time, higher is better, %s)\n", n, p / o, target
  }'
}

"$bench" generate "$share" "$files"
du -sh "$share" | awk '{ print "tree size " $1 }'

# The durable peer: the copy and the write-out of everything it left dirty.
cp_sync() { cp -a "$1" "$2" && sync; }

cold_cp=() cold_cp_sync=() cold_ours=()
cold_update() {
  rm -rf "$work/client" && mkdir "$work/client" && sync
  timed cold_ours "$bench" update "$share" "$work/client"
}
cold_peer() {
  rm -rf "$work/cp" && sync
  timed cold_cp_sync cp_sync "$share" "$work/cp"
}
for ((i = 0; i < runs; i++)); do
  rm -rf "$work/cp" && sync
  timed cold_cp cp -a "$share" "$work/cp"
  if ((i % 2)); then cold_update; cold_peer; else cold_peer; cold_update; fi
done
rm -rf "$work/cp"
# The client folder keeps the update's own folder .~updater (its lock) beside the tree.
diff -r -x .~updater "$share" "$work/client" >/dev/null || { echo "the client folder differs from the share" >&2; exit 1; }

rsync -a --delete "$share/" "$work/rsync/"
same_rsync=() same_ours=()
for ((i = 0; i < runs; i++)); do
  timed same_rsync rsync -a --delete "$share/" "$work/rsync/"
  timed same_ours "$bench" update "$share" "$work/client"
done

changed_rsync=() changed_rsync_sync=() changed_ours=()
stamp=1750000000
for ((i = 0; i < runs; i++)); do
  "$bench" touch "$share" 100 $((stamp + i * 10)) >/dev/null
  sync
  timed changed_rsync rsync -a --delete "$share/" "$work/rsync/"
  synced=()
  timed synced sync
  changed_rsync_sync+=("$(awk -v a="${changed_rsync[-1]}" -v b="${synced[0]}" 'BEGIN { printf "%.4f", a + b }')")
  timed changed_ours "$bench" update "$share" "$work/client"
done
diff -r -x .~updater "$share" "$work/client" >/dev/null || { echo "the client folder differs from the share" >&2; exit 1; }

report cold "$(median "${cold_ours[@]}")" "$(median "${cold_cp[@]}")" "cp -a"
report cold_durable "$(median "${cold_ours[@]}")" "$(median "${cold_cp_sync[@]}")" "cp -a && sync" 1.0
report unchanged "$(median "${same_ours[@]}")" "$(median "${same_rsync[@]}")" "rsync" 1.67
report changed "$(median "${changed_ours[@]}")" "$(median "${changed_rsync[@]}")" "rsync"
report changed_durable "$(median "${changed_ours[@]}")" "$(median "${changed_rsync_sync[@]}")" "rsync && sync" 1.43
mkdir -p "$work/fresh"
"$bench" update "$share" "$work/fresh" | awk '/peak_rss_kib/ { printf "peak RSS (cold update) %.1f MiB\n", $2 / 1024 }'
echo "load: $(uptime)"

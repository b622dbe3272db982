#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and UBSan) into
# build-fuzz/ and runs each for the given number of seconds, one after another, at
# low priority: bash tests/fuzz/run.sh SECONDS [TARGET...] (all targets without
# names). Each target starts from its seed corpus and the inputs that found faults
# before, and grows a working corpus in build-fuzz/fuzz-corpus/<target>. A finding
# is kept in build-fuzz/fuzz-artifacts/<target>/ and fails the run. The last lines
# give, per target, the executions, executions per second and the coverage reached.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
seconds=${1:?usage: run.sh SECONDS [TARGET...]}
shift
build="$top/build-fuzz"
here="$top/tests/fuzz"
[[ -f /work/ccache.env ]] && source /work/ccache.env
# By default -O1 with line tables, as fuzzing builds usually are: quick to build,
# stack traces with lines. FUZZ_BUILD_TYPE=RelWithDebInfo gives faster targets.
cmake -S "$top" -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DUPDATER_FUZZ=ON \
  -DCMAKE_BUILD_TYPE="${FUZZ_BUILD_TYPE:-Release}" -DCMAKE_CXX_FLAGS_RELEASE="-O1 -gline-tables-only" >&2
nice -n 10 cmake --build "$build" --target fuzz_targets -j"$(nproc)" >&2

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for file in "$here"/corpus/*/; do targets+=("$(basename "$file")"); done
fi

# Inputs above these sizes cover nothing new; the XML and payload readers have
# paths that only long texts reach.
max_len() {
  case $1 in
    xml_answer | server_documents | server_update | payload) echo 32768 ;;
    version | http_request | reg_file) echo 16384 ;;
    *) echo 4096 ;;
  esac
}

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
summary=()
for target in "${targets[@]}"; do
  corpus="$build/fuzz-corpus/$target"
  artifacts="$build/fuzz-artifacts/$target"
  log="$build/fuzz-logs/$target.log"
  mkdir -p "$corpus" "$artifacts" "$(dirname "$log")"
  inputs=("$corpus" "$here/corpus/$target")
  [[ -d "$here/regressions/$target" ]] && inputs+=("$here/regressions/$target")
  echo "== $target: ${seconds}s" >&2
  status=0
  nice -n 10 "$build/tests/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" \
    -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$artifacts/" \
    "${inputs[@]}" >"$log" 2>&1 || status=$?
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -oE 'cov: [0-9]+ ft: [0-9]+' "$log" | tail -n 1 || true)
  line="$target: ${execs:-?} executions, ${speed:-?} exec/s, ${cov:-no coverage line}"
  if [[ $status -ne 0 ]]; then
    line+=" FAILED (see $log)"
    failed+=("$target")
    grep -E 'ERROR|SUMMARY|check failed|Test unit written' "$log" | head -n 5 >&2 || true
  fi
  summary+=("$line")
  echo "$line" >&2
done
printf '%s\n' "${summary[@]}"
if [[ ${#failed[@]} -ne 0 ]]; then
  echo "findings in: ${failed[*]}" >&2
  exit 1
fi

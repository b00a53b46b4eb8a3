#!/bin/sh
# Runs one fuzz target for a bounded time on a working copy of its seed
# corpus (the committed seeds are only read) and fails on any finding, which
# it keeps in the run's folder. The last line says how many inputs ran.
#   run-target.sh FUZZER SEED-CORPUS RUN-FOLDER
# VELOMA_FUZZ_SECONDS: how long (default 60).
set -eu
fuzzer=$1 seeds=$2 folder=$3
seconds=${VELOMA_FUZZ_SECONDS:-60}
mkdir -p "$folder/corpus" "$folder/findings"
log=$folder/log.txt
status=0
ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1} UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1} \
  "$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=16384 \
    -print_final_stats=1 -artifact_prefix="$folder/findings/" \
    "$folder/corpus" "$seeds" >"$log" 2>&1 || status=$?
runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
if [ "$status" != 0 ]; then
  tail -n 60 "$log"
  echo "run-target.sh: $(basename "$fuzzer") found a fault (status $status); the input is in $folder/findings/"
  exit 1
fi
echo "$(basename "$fuzzer") ($folder): ${runs:-?} inputs in $seconds s, no finding"
echo "${runs:-0}" >"$folder/executions"

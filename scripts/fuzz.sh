#!/usr/bin/env bash
# Builds the fuzz targets (the fuzz preset) and runs each over its seed
# corpus (fuzz/corpus/<target>) and then for a bounded time more. Inputs the
# run finds worth keeping go to a scratch folder, not into the repository; a
# finding stops the run with the input saved as build/fuzz/findings/<target>-*.
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]     default: 20 seconds, every target
#
# Every target has a seed corpus, so "every target" is every folder under
# fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for corpus in fuzz/corpus/*/; do
    targets+=("$(basename "$corpus")")
  done
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)"

findings=build/fuzz/findings
# Qt's system libraries keep some allocations for the life of the process.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
mkdir -p "$findings"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

for target in "${targets[@]}"; do
  echo "== fuzz: $target (corpus, then ${seconds}s)"
  if [ ! -x "build/fuzz/fuzz/$target" ]; then
    echo "fuzz: $target was not built (is it declared in fuzz/CMakeLists.txt?)" >&2
    exit 1
  fi
  mkdir -p "$scratch/$target"
  log="$findings/$target.log"
  status=0
  "build/fuzz/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$target-" \
    "$scratch/$target" "fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  grep -E '^#[0-9]+ +(INITED|DONE)|^stat::(number_of_executed_units|average_exec_per_sec)' "$log" || true
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log" >&2
    echo "fuzz: $target found a fault (exit status $status); the input is under $findings" >&2
    exit 1
  fi
done

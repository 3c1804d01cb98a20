#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ in a clang configuration of their own (build-fuzz/), then
# for each target: writes its seeds (made by the target itself, MIRN_FUZZ_SEED_DIR), replays the
# inputs that once crashed (fuzz/regress/<name>/), and fuzzes it for the given seconds, keeping
# what it finds in build-fuzz/corpus/<name>/ for the next run.  Any crash, hang (10 s per input),
# leak or out-of-memory fails the run; the failing input is kept in build-fuzz/run/<name>/.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target names, default all]
# MIRN_FUZZ_JOBS sets how many targets run at once (default: half the cores, at least 1).
# MIRN_WERROR=ON: compiler warnings are errors in the fuzz build too (CI sets it; default OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
[ $# -gt 0 ] && shift
bash scripts/setup.sh
top=$(pwd)
out="$top/build-fuzz"
CC=clang CXX=clang++ cmake -S . -B "$out" -G Ninja -DMIRN_FUZZ=ON -DCMAKE_BUILD_TYPE=None \
      -DMIRN_WERROR="${MIRN_WERROR:-OFF}" -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_C_FLAGS=-O1 > /dev/null
cmake --build "$out" -j "$(nproc)" --target fuzzers

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for f in fuzz/*_fuzz.cpp; do targets+=("$(basename "$f" .cpp)"); done
fi
# The FITS library sizes its tables from header values; a corrupt header can ask for an impossible
# allocation, which the library handles as a failed allocation.  The sanitizer lets such a request
# fail (return null) instead of stopping the run.
export ASAN_OPTIONS="allocator_may_return_null=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
jobs=${MIRN_FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}

run_one() {
  local name=$1 seconds=$2 top=$3 out=$4
  local bin="$out/fuzz/$name" work="$out/run/$name" corpus="$out/corpus/$name" seeds="$out/seeds/$name"
  local log="$out/logs/$name.log"
  rm -rf "$work" "$seeds"
  mkdir -p "$work" "$corpus" "$out/logs"
  : > "$log"
  # Every target works in its own directory: what an input makes stays there.
  cd "$work"
  local status=ok
  if ! MIRN_FUZZ_SEED_DIR="$seeds" "$bin" >> "$log" 2>&1; then
    status="seed writer failed"
  fi
  local regress="$top/fuzz/regress/$name"
  if [ "$status" = ok ] && [ -d "$regress" ] && [ -n "$(ls -A "$regress")" ]; then
    "$bin" -timeout=10 -artifact_prefix="$work/" "$regress"/* >> "$log" 2>&1 || status="regression input failed"
  fi
  if [ "$status" = ok ]; then
    "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
           -artifact_prefix="$work/" "$corpus" "$seeds" >> "$log" 2>&1 || status="failed"
  fi
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%s %s %s\n' "$name" "${execs:-0}" "$status" > "$out/logs/$name.result"
  if [ "$status" != ok ]; then
    echo "=== $name: $status; end of $log:" >&2
    tail -40 "$log" >&2
  fi
}
export -f run_one

rm -f "$out"/logs/*.result
printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} "$seconds" "$top" "$out"

total=0
failed=0
printf '%-24s %14s  %s\n' target executions result
for name in "${targets[@]}"; do
  read -r _ execs status < "$out/logs/$name.result" || { execs=0; status="no result"; }
  printf '%-24s %14s  %s\n' "$name" "$execs" "$status"
  total=$((total + execs))
  [ "$status" = ok ] || failed=1
done
printf '%-24s %14s\n' total "$total"
exit $failed

#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer configuration, and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
for cfg in build:OFF build-asan:ON; do
  dir=${cfg%%:*}; san=${cfg##*:}
  cmake -S . -B "$dir" -G Ninja -DMIRN_SANITIZE="$san" > /dev/null
  cmake --build "$dir" -j "$jobs"
done
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
ctest --test-dir build -j "$jobs" --output-on-failure || status=1
ctest --test-dir build-asan -j "$jobs" --output-on-failure || status=1
exit $status

#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer configuration, and runs every test in both.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs=$(nproc)
# Optimised without debug information for the plain run; -O1 with line tables under the sanitizers, so
# their reports name source lines.  Both keep the whole suite well inside CI's time on two cores.
cmake -S . -B build-test -G Ninja -DMIRN_SANITIZE=OFF -DCMAKE_BUILD_TYPE=None \
      -DCMAKE_CXX_FLAGS=-O2 -DCMAKE_C_FLAGS=-O2 > /dev/null
cmake -S . -B build-asan -G Ninja -DMIRN_SANITIZE=ON -DCMAKE_BUILD_TYPE=None \
      "-DCMAKE_CXX_FLAGS=-O1 -g1" "-DCMAKE_C_FLAGS=-O1 -g1" > /dev/null
cmake --build build-test -j "$jobs"
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
ctest --test-dir build-test -j "$jobs" --output-on-failure || status=1
ctest --test-dir build-asan -j "$jobs" --output-on-failure || status=1
exit $status

#!/usr/bin/env bash
# Installs what is missing, builds the normal and the sanitizer configuration, runs every test in
# both, and checks the install of the normal one from outside the source tree.
# MIRN_JOBS: the number of parallel build and test jobs (default: the machine's cores).
# MIRN_WERROR=ON: compiler warnings are errors in both builds (CI sets it; default OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs="${MIRN_JOBS:-$(nproc)}"
werror="${MIRN_WERROR:-OFF}"
# Optimised without debug information for the plain run; -O1 with line tables under the sanitizers, so
# their reports name source lines.  Both keep the whole suite well inside CI's time on two cores.
# The plain build also makes the shared libraries, for the install check.
cmake -S . -B build-test -G Ninja -DBUILD_TESTING=ON -DMIRN_SHARED_LIBS=ON -DMIRN_SANITIZE=OFF \
      -DMIRN_WERROR="$werror" -DCMAKE_BUILD_TYPE=None -DCMAKE_CXX_FLAGS=-O2 -DCMAKE_C_FLAGS=-O2 > /dev/null
cmake -S . -B build-asan -G Ninja -DBUILD_TESTING=ON -DMIRN_SHARED_LIBS=OFF -DMIRN_SANITIZE=ON \
      -DMIRN_WERROR="$werror" -DCMAKE_BUILD_TYPE=None "-DCMAKE_CXX_FLAGS=-O1 -g1" "-DCMAKE_C_FLAGS=-O1 -g1" > /dev/null
cmake --build build-test -j "$jobs"
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
status=0
ctest --test-dir build-test -j "$jobs" --output-on-failure || status=1
ctest --test-dir build-asan -j "$jobs" --output-on-failure || status=1
bash scripts/install-check.sh build-test || status=1
exit $status

#!/usr/bin/env bash
# Installs what is missing, builds, makes the embedded sample database and runs mkparttab on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build -G Ninja > /dev/null
cmake --build build -j "$(nproc)"
./build/mkparttab v+ || true

#!/usr/bin/env bash
# Installs what is missing, builds mkparttab (and only what it needs: no tests or benchmarks),
# makes the sample data root (embedded database, FITS throughput tables, their catalogue and
# logical-name dictionary), runs mkparttab on it to a FITS table and shows the result.
# MIRN_JOBS: the number of parallel build jobs (default: the machine's cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
jobs="${MIRN_JOBS:-$(nproc)}"
cmake -S . -B build -G Ninja > /dev/null
cmake --build build -j "$jobs" --target mkparttab
root="$(pwd)/build/sample"
bash scripts/make-sample.sh "$root"
rm -f "$root/out.fits"
(cd "$root" && MIRN_ROOT="$root/" ../mkparttab out.fits date=Jan-1-2004)
fitsverify -q "$root/out.fits"
/usr/bin/python3 - "$root/out.fits" <<'PY'
import sys
from astropy.io import fits
from astropy.table import Table
with fits.open(sys.argv[1]) as h:
    print(repr(h[0].header))
    Table.read(h, hdu=1).pprint_all()
PY

#!/usr/bin/env bash
# Builds the sample data root's embedded database: <root>/db/mirn/mirn_ops.db (server MIRN,
# database mirn_ops) from sample/mirn_sample.sql with the sqlite3 shell.
# Usage: scripts/make-sample.sh <sample root, e.g. build/sample>
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 <sample root>" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")/.." && pwd)"
root="$1"
mkdir -p "$root/db/mirn"
db="$root/db/mirn/mirn_ops.db"
rm -f "$db"
sqlite3 -batch -bail "$db" < "$here/sample/mirn_sample.sql"
echo "sample database: $db"
# The sample's FITS throughput tables, with the throughput catalogue and the logical-name
# dictionary in <root>/tools/data/.
/usr/bin/python3 "$here/scripts/make-sample-fits.py" "$root"

#!/usr/bin/env bash
# Compiles, against the installed headers, a program that names every public name of c_tables.h
# and oqrel.h listed in public-names.txt (as C11 and as C++17): a name that a header no longer
# declares, which a caller's program may name, fails the check.
# Usage: public-names.sh <includedir holding c_tables.h and oqrel.h> <work directory>
set -euo pipefail
incdir=$1
work=$2
list="$(dirname "$0")/public-names.txt"
fail() { echo "public-names: $*" >&2; exit 1; }

program="$work/public_names.c"
{
  printf '#include "c_tables.h"\n#include "oqrel.h"\n\n'
  while read -r kind name; do
    [ "$kind" = attribute ] && printf '%s void public_names_attribute_%s(void);\n' "$name" "$name"
  done < <(grep -v '^#' "$list")
  printf 'int main(void) {\n'
  while read -r kind name; do
    case $kind in
      value) printf '    (void)(%s);\n' "$name" ;;
      type) printf '    { %s* p = 0; (void)p; }\n' "$name" ;;
      attribute) ;;
      *) fail "unknown kind '$kind' of $name in $list" ;;
    esac
  done < <(grep -v '^#' "$list")
  printf '    return 0;\n}\n'
} > "$program"
count=$(grep -vc '^#' "$list")
[ "$count" -gt 300 ] || fail "only $count names listed in $list"
cc -std=c11 -Wall -Wextra -pedantic -Werror -c -I"$incdir" -o "$work/public_names.o" "$program" 2> "$work/public_names.err" ||
  fail "the headers no longer declare every public name (as C11): $(grep -E 'error' "$work/public_names.err" | head -20)"
c++ -std=c++17 -Wall -Wextra -pedantic -Werror -c -x c++ -I"$incdir" -o "$work/public_names_cxx.o" "$program" \
  2> "$work/public_names.err" ||
  fail "the headers no longer declare every public name (as C++17): $(grep -E 'error' "$work/public_names.err" | head -20)"
echo "public-names: $count public names of c_tables.h and oqrel.h named by a program that compiles"

#!/usr/bin/env bash
# Checks the names the installed shared libraries export against their interface: the C names the
# installed headers declare (c_..., qrel_..., oqrel_...) and the C++ routines of the namespaces vos
# and tbl that one library of the family calls in another.  Any other exported name (a plain global
# such as a library's own state, or an instance of a standard library template) fails, and so does
# a declared name that no library exports.  Then the static archives (install-check/archive-names.sh).
# Usage: exported-names.sh <libdir> <includedir holding c_tables.h, oqrel.h, oqrel_fortran.h>
set -euo pipefail
libdir=$1
incdir=$2
fail() { echo "exported-names: $*" >&2; exit 1; }

# The C names the headers declare: every c_/qrel_/oqrel_ identifier followed by "(" once the
# preprocessor has removed the comments.
declared=$(printf '#include "c_tables.h"\n#include "oqrel.h"\n#include "oqrel_fortran.h"\n' |
           cc -E -P -x c -I"$incdir" - | grep -oE '\b(c|qrel|oqrel)_[A-Za-z0-9_]*[[:space:]]*\(' |
           tr -d '( \t' | sort -u)
[ -n "$declared" ] || fail "no declarations found in $incdir"

exported=""
shopt -s nullglob
libs=("$libdir"/libmirn_*.so)
[ ${#libs[@]} -eq 4 ] || fail "expected four shared libraries in $libdir, found ${#libs[@]}"
for lib in "${libs[@]}"; do
  names=$(nm -D --defined-only "$lib" | awk 'NF == 3 {print $3}' | sed 's/@.*//' | sort -u)
  bad=""
  while IFS= read -r name; do
    [ -n "$name" ] || continue
    case "$name" in
      _Z*)
        demangled=$(printf '%s\n' "$name" | c++filt)
        if ! [[ "$demangled" =~ ^((typeinfo|typeinfo\ name|vtable|guard\ variable)\ for\ )?(vos|tbl):: ]]; then
          bad+="  $demangled"$'\n'
        fi ;;
      *)
        if ! grep -qxF -- "$name" <<< "$declared"; then bad+="  $name"$'\n'; fi
        exported+="$name"$'\n' ;;
    esac
  done <<< "$names"
  [ -z "$bad" ] || fail "$(basename "$lib") exports names outside its interface:"$'\n'"$bad"
done
missing=$(comm -23 <(printf '%s\n' "$declared") <(printf '%s' "$exported" | sort -u))
[ -z "$missing" ] || fail "declared but exported by no library: $(echo $missing)"
echo "exported-names: $(printf '%s\n' "$declared" | wc -l) C names, nothing else but namespaced C++ routines"
# The static archives beside them: the same C names, and C++ names only inside the namespaces.
printf '%s\n' "$declared" | bash "$(dirname "$0")/archive-names.sh" "$libdir" "$incdir"

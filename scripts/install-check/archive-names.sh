#!/usr/bin/env bash
# Checks the external names the installed static archives define.  A program linked against an
# archive shares one namespace of link names with it, so each defined external name must be one a
# caller cannot meet by accident: a C name the installed headers declare (read from standard
# input, one a line), or a C++ name inside one of the libraries' namespaces (vos, tbl, zbind,
# oqrel).  Instances of standard library templates are the caller's too: their template arguments
# may name only standard, built-in, system ("_" prefixed), project-namespaced or installed-header
# types, never a plain global type of a library (a caller's own type of that name would take
# the library's instance, or the other way round).  Names the compiler makes for its runtime
# ("__" prefixed, DW.ref.<name>) count as the name they stand for.
# Usage: archive-names.sh <libdir> <includedir> < declared C names
set -euo pipefail
libdir=$1
incdir=$2
fail() { echo "archive-names: $*" >&2; exit 1; }

declared=$(cat)
[ -n "$declared" ] || fail "no declared C names given"
# The record types the installed headers name (struct/union/enum tags).
header_types=$(printf '#include "c_tables.h"\n#include "zbind.h"\n#include "oqrel.h"\n#include "oqrel_fortran.h"\n' |
               c++ -E -P -x c++ -I"$incdir" - | grep -oE '\b(struct|union|enum)[[:space:]]+[A-Za-z_][A-Za-z0-9_]*' |
               awk '{print $2}' | sort -u)

shopt -s nullglob
archives=("$libdir"/libmirn_*.a)
[ ${#archives[@]} -eq 4 ] || fail "expected four static archives in $libdir, found ${#archives[@]}"
status=0
for archive in "${archives[@]}"; do
  mangled=$(nm -g --defined-only "$archive" | awk 'NF == 3 {print $3}' | sort -u)
  # One line a name: the name as linked, a tab, its demangled form (the name itself when plain).
  pairs=$(paste <(printf '%s\n' "$mangled") <(printf '%s\n' "$mangled" | sed 's/^DW\.ref\.//' | c++filt))
  bad=$(printf '%s\n' "$pairs" | awk -F'\t' -v declared="$declared" -v types="$header_types" '
    BEGIN {
      n = split(declared, d, "\n"); for (i = 1; i <= n; i++) c_name[d[i]] = 1
      n = split(types, t, "\n"); for (i = 1; i <= n; i++) type_ok[t[i]] = 1
      n = split("vos tbl zbind oqrel", t, " "); for (i = 1; i <= n; i++) own_ns[t[i]] = 1
      n = split("std __gnu_cxx", t, " "); for (i = 1; i <= n; i++) shared_ns[t[i]] = 1
      n = split("void bool char signed unsigned short int long float double wchar_t char8_t " \
                "char16_t char32_t const volatile true false decltype nullptr auto", t, " ")
      for (i = 1; i <= n; i++) builtin[t[i]] = 1
    }
    # The qualified name of the entity a demangled name denotes: without the "typeinfo for"-like
    # prefix, the return type of a template function, and the parameter list.
    function entity(s,    prev, i, c, depth, start, word) {
      do {
        prev = s
        sub(/^(typeinfo name for|typeinfo for|vtable for|VTT for|construction vtable for|guard variable for|reference temporary #[0-9]+ for|TLS init function for|TLS wrapper function for|transaction clone for|non-virtual thunk to|virtual thunk to|covariant return thunk to) /, "", s)
      } while (s != prev)
      gsub(/\(anonymous namespace\)/, "anonymous_namespace", s)
      gsub(/\[abi:[A-Za-z0-9_]+\]/, "", s)
      gsub(/operator(<<=|>>=|<=>|<<|>>|<=|>=|->\*|->|\(\)|\[\]|&&|\|\||\+\+|--|[-+*\/%^&|~!=<>,]=?)/, "operator@", s)
      gsub(/operator /, "operator_", s)
      depth = 0; start = 1
      for (i = 1; i <= length(s); i++) {
        c = substr(s, i, 1)
        if (c == "(" && depth == 0) break
        if (c == "<" || c == "(" || c == "{") depth++
        else if (c == ">" || c == ")" || c == "}") depth--
        else if (c == " " && depth == 0) start = i + 1
      }
      return substr(s, start, i - start)
    }
    # True when every type a standard template instance is made for is one the caller cannot
    # define differently: each name not reached through "::" is built in, reserved, the
    # libraries own namespaces or the standard one, or a type of the installed headers.
    function shared_instance_ok(q,    rest, off, tok, at) {
      rest = q; off = 0
      while (match(rest, /~?[A-Za-z_][A-Za-z0-9_@]*/)) {
        tok = substr(rest, RSTART, RLENGTH)
        at = off + RSTART
        off += RSTART + RLENGTH - 1
        rest = substr(rest, RSTART + RLENGTH)
        if (at > 2 && substr(q, at - 2, 2) == "::") continue
        if (tok in builtin || tok in own_ns || tok in shared_ns || tok in type_ok || tok ~ /^_/) continue
        return 0
      }
      return 1
    }
    $1 == "" { next }
    {
      linked = $1; shown = $2
      if (linked !~ /^(DW\.ref\.)?_Z/) {
        plain = linked; sub(/^DW\.ref\./, "", plain)
        if (plain in c_name || plain ~ /^__/) next
        print "  " linked; next
      }
      q = entity(shown)
      if (!match(q, /^[A-Za-z_][A-Za-z0-9_]*::/)) { print "  " shown; next }
      ns = substr(q, 1, RLENGTH - 2)
      if (ns in own_ns) next
      if (ns in shared_ns && shared_instance_ok(q)) next
      print "  " shown
    }' | sort -u)
  if [ -n "$bad" ]; then
    echo "archive-names: $(basename "$archive") defines names outside its interface and namespaces:" >&2
    printf '%s\n' "$bad" >&2
    status=1
  fi
done
[ $status -eq 0 ] || exit 1
echo "archive-names: the static archives define nothing but the C interface and namespaced C++ names"

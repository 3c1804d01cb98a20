#!/usr/bin/env bash
# Builds and runs every code example of README.md against an installed tree, on a copy of the
# sample data root, as a new user would: each fenced block, in the README's order, by its
# language:
#   c        a complete program (it must have main), built with pkg-config against the shared
#            libraries and run; it must exit with 0
#   fortran  a complete program, built with the installed module mirn_oqrel and run (skipped,
#            saying so, where no Fortran compiler is installed)
#   sql      run through the sqlite3 shell on the sample database (for the examples after it)
#   cmake    a consumer project: the snippet with the C or Fortran program before it as the
#            target's source, configured against the prefix, built and run
# Blocks of commands (sh) and plain blocks are not run.
# Usage: scripts/install-check/readme-examples.sh <install prefix> <sample data root>
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 <install prefix> <sample data root>" >&2
  exit 2
fi
src="$(cd "$(dirname "$0")/../.." && pwd)"
prefix="$(cd "$1" && pwd)"
sample="$(cd "$2" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/mirn-readme-examples.XXXXXX")"
trap 'rm -rf "$work"' EXIT
fail() { echo "readme-examples: $*" >&2; exit 1; }

pc="$(find "$prefix" -name mirn-oqrel.pc | head -n 1)"
[ -n "$pc" ] || fail "no mirn-oqrel.pc under $prefix"
PKG_CONFIG_PATH="$(dirname "$pc")"
export PKG_CONFIG_PATH
libdir="$(pkg-config --variable=libdir mirn-oqrel)"
# The examples' own copy of the sample data root: the sql blocks change its database.
cp -a "$sample" "$work/sample"
db="$work/sample/db/mirn/mirn_ops.db"
[ -f "$db" ] || fail "no sample database $db"
export MIRN_ROOT="$work/sample/"
unset QREL_DBLIB QREL_EMBEDDED_ROOT ACAREA MIRN_USER

# Each block into blocks/<n>.<language>, with the line where it starts in blocks/<n>.line.
mkdir "$work/blocks"
awk -v dir="$work/blocks" '
  !inside && /^```[A-Za-z0-9_+-]*[ \t]*$/ {
    inside = 1; n++; lang = substr($0, 4); gsub(/[ \t]/, "", lang); if (lang == "") lang = "plain"
    file = sprintf("%s/%03d.%s", dir, n, lang); printf "%d\n", NR + 1 > sprintf("%s/%03d.line", dir, n)
    printf "" > file; next
  }
  inside && /^```[ \t]*$/ { inside = 0; close(file); next }
  inside { print > file }
' "$src/README.md"

# Runs a built example in a directory of its own; names the README line on failure.
run() {
  local what="$1" dir="$2"
  shift 2
  if ! (cd "$dir" && "$@" > out.txt 2> err.txt); then
    cat "$dir/out.txt" "$dir/err.txt" >&2
    fail "$what failed"
  fi
}

last_src="" last_lang=""
count=0
for block in "$work"/blocks/*; do
  case "$block" in *.line) continue ;; esac
  name="$(basename "$block")"
  lang="${name#*.}"
  line="$(cat "${block%.*}.line")"
  where="README.md line $line ($lang)"
  dir="$work/run-${name%.*}"
  case "$lang" in
    c)
      grep -q 'int main' "$block" || fail "$where: a C example without main; complete it so that it can be run"
      mkdir "$dir"
      cp "$block" "$dir/example.c"
      # shellcheck disable=SC2046
      cc -std=c11 -Wall -Wextra -Werror -o "$dir/example" "$dir/example.c" \
         $(pkg-config --cflags --libs mirn-tables mirn-oqrel) -Wl,-rpath,"$libdir" || fail "$where does not build"
      run "$where" "$dir" ./example
      last_src="$dir/example.c" last_lang=C
      # The table example with its column name mistyped must fail visibly: a non-zero status
      # and a message, not a value printed as if read.
      if grep -q 'c_tbcfnd1(tp, "FLUX", &col)' "$block"; then
        mkdir "$dir/mistyped"
        sed 's/c_tbcfnd1(tp, "FLUX", &col)/c_tbcfnd1(tp, "FLUXX", \&col)/' "$block" > "$dir/mistyped/example.c"
        # shellcheck disable=SC2046
        cc -std=c11 -Wall -Wextra -Werror -o "$dir/mistyped/example" "$dir/mistyped/example.c" \
           $(pkg-config --cflags --libs mirn-tables mirn-oqrel) -Wl,-rpath,"$libdir" || fail "$where, mistyped, does not build"
        if (cd "$dir/mistyped" && ./example > out.txt 2> err.txt); then
          fail "$where with the column name mistyped exits 0: $(cat "$dir/mistyped/out.txt")"
        fi
        grep -q "FLUX" "$dir/mistyped/err.txt" || fail "$where with the column name mistyped says nothing"
        [ ! -s "$dir/mistyped/out.txt" ] || fail "$where with the column name mistyped prints a value"
      fi
      ;;
    fortran)
      if ! command -v gfortran > /dev/null; then
        echo "readme-examples: no Fortran compiler: $where skipped"
        last_src="" last_lang=skipped
        continue
      fi
      moddir="$(pkg-config --variable=fmoddir mirn-oqrel)"
      [ -f "$moddir/mirn_oqrel.mod" ] || fail "the Fortran module is not installed in $moddir"
      mkdir "$dir"
      cp "$block" "$dir/example.f90"
      # shellcheck disable=SC2046
      gfortran -Wall -J "$dir" -o "$dir/example" "$dir/example.f90" -I"$moddir" $(pkg-config --libs mirn-oqrel) \
               -Wl,-rpath,"$libdir" || fail "$where does not build"
      run "$where" "$dir" ./example
      last_src="$dir/example.f90" last_lang=Fortran
      ;;
    sql)
      sqlite3 -batch -bail "$db" < "$block" || fail "$where: the sqlite3 shell refused it"
      ;;
    cmake)
      if [ "$last_lang" = skipped ]; then
        echo "readme-examples: $where skipped with the program before it"
        continue
      fi
      [ -n "$last_src" ] || fail "$where: no program before the CMake snippet"
      target="$(sed -n 's/.*target_link_libraries(\([A-Za-z0-9_]*\).*/\1/p' "$block" | head -n 1)"
      [ -n "$target" ] || fail "$where: the snippet links no target"
      mkdir "$dir"
      source="$target.${last_src##*.}"
      cp "$last_src" "$dir/$source"
      {
        echo "cmake_minimum_required(VERSION 3.25)"
        echo "project(readme_example $last_lang)"
        echo "add_executable($target $source)"
        cat "$block"
      } > "$dir/CMakeLists.txt"
      if ! { cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" &&
             cmake --build "$dir/build"; } > "$dir/cmake.log" 2>&1; then
        cat "$dir/cmake.log" >&2
        fail "$where does not build"
      fi
      run "$where" "$dir" "$dir/build/$target"
      ;;
    *)
      continue
      ;;
  esac
  count=$((count + 1))
done
[ "$count" -gt 0 ] || fail "no example found in README.md"
echo "readme-examples: $count examples of README.md built and run against $prefix"

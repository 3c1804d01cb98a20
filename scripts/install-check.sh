#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and uses it from outside the source tree, as a
# program of the family would:
#   - the installed headers compile alone and together as C99, C11 and C++17 with -pedantic, and
#     still declare every public name of c_tables.h and oqrel.h (install-check/public-names.sh);
#   - the shared libraries export their interface and nothing else (install-check/exported-names.sh),
#     and the static archives define no name outside it but C++ names in the libraries' namespaces
#     (install-check/archive-names.sh);
#   - C programs through pkg-config against the shared libraries, against the static ones of the
#     same (default) install and against a static-only install;
#   - C and C++ CMake projects through find_package against the shared and static targets, and
#     against a static-only install;
#   - a program with its own globals named like the libraries' inner state keeps them (as C++, also
#     its own routines named like the database library's inner ones, linked statically);
#   - mkparttab from the prefix on the sample data root.
# Also checks that nothing installed names the build or source tree, and that a configuration
# without GoogleTest needs none.
# Usage: scripts/install-check.sh <build directory, built with MIRN_SHARED_LIBS on>
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 <build directory>" >&2
  exit 2
fi
src="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "$1" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/mirn-install-check.XXXXXX")"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"
fail() { echo "install-check: $*" >&2; exit 1; }
# A program linked against the static libraries loads no shared mirn library.
loads_no_mirn() { if ldd "$1" | grep -q libmirn_; then fail "$1 loads a shared mirn library"; fi; }
# user_names: its own globals kept, and an interrupt ends it through the table runtime (status 255).
check_user_names() {
  "$1" "$work/names.tab" > /dev/null
  local status=0
  "$1" "$work/names-int.tab" interrupt 2> "$work/interrupt.err" || status=$?
  [ "$status" -eq 255 ] && grep -q "IRAF fatal error" "$work/interrupt.err" ||
    fail "$1: an interrupt ended with status $status: $(cat "$work/interrupt.err")"
}

cmake --install "$build" --prefix "$prefix" > /dev/null
libdir="$prefix/$(sed -n 's/^libdir=${prefix}\///p' "$(find "$prefix" -name mirn-tables.pc)")"
incdir="$prefix/include/mirn"

# Only the public headers, and nothing that names the build or source tree.
[ "$(cd "$incdir" && ls -- *.h | tr '\n' ' ')" = "c_tables.h oqrel.h oqrel_fortran.h zbind.h " ] ||
  fail "unexpected headers: $(ls "$incdir")"
if grep -rIl -e "$build" -e "$src" "$prefix"; then fail "installed text files name the build or source tree"; fi
if grep -nE 'zbinderr|vos\.h|namespace|_internal' "$incdir/zbind.h"; then fail "zbind.h shows internal parts"; fi
# The CMake package: no path of the build machine's libraries, no compile definitions pushed into
# the programs that use it, and nothing it requires to be found (a shared-only program needs no
# development package of the libraries the static ones are built on).
pkgdir="$libdir/cmake/mirn"
if grep -nE '"/[A-Za-z]|;/[A-Za-z]|INTERFACE_COMPILE_DEFINITIONS' "$pkgdir"/mirn*.cmake; then
  fail "the CMake package names an absolute path or compile definitions"
fi
if grep -vE '^[[:space:]]*#' "$pkgdir/mirnConfig.cmake" |
   grep -nE '\bREQUIRED\b|find_dependency|find_package|pkg_check_modules'; then
  fail "the CMake package requires a dependency to be found"
fi
# No run path but the libraries' own directory ($ORIGIN).
for f in "$prefix"/bin/* "$libdir"/*.so.*; do
  if readelf -d "$f" | grep -E 'RPATH|RUNPATH' | grep -v '\[\$ORIGIN\]$'; then fail "$f carries a run path"; fi
done

# The installed headers, each alone and all together, in each language standard.
for h in c_tables.h zbind.h oqrel.h oqrel_fortran.h all; do
  if [ "$h" = all ]; then
    text=$'#include "c_tables.h"\n#include "zbind.h"\n#include "oqrel.h"\n#include "oqrel_fortran.h"\n'
  else
    text="#include \"$h\""$'\n'
  fi
  for std in c99 c11 c++17; do
    case $std in c*+*) compiler=c++ lang=c++ ;; *) compiler=cc lang=c ;; esac
    printf '%s' "$text" | "$compiler" -std=$std -Wall -Wextra -pedantic -Werror -fsyntax-only -x $lang \
      -I"$incdir" - 2> "$work/header.err" || fail "$h does not compile as $std: $(cat "$work/header.err")"
  done
done

bash "$src/scripts/install-check/exported-names.sh" "$libdir" "$incdir"
# Every public name a caller's program may name is still declared.
bash "$src/scripts/install-check/public-names.sh" "$incdir" "$work"

# The programs are built from copies outside the source tree.
cp "$src"/scripts/install-check/{use_tables.c,user_names.c,CMakeLists.txt} "$work/"
cd "$work"

# pkg-config, shared: the installed shared libraries are the ones loaded.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
for prog in use_tables user_names; do
  # shellcheck disable=SC2046
  cc -std=c11 -Wall -Wextra -Werror -o $prog-shared $prog.c $(pkg-config --cflags --libs mirn-tables mirn-oqrel) \
     -Wl,-rpath,"$libdir"
done
./use_tables-shared "$work/shared.tab" > /dev/null
ldd ./use_tables-shared | grep -q "libmirn_zbind.so.1 => $libdir/" || fail "use_tables-shared does not load the installed library"
check_user_names ./user_names-shared
# pkg-config, static from the default install (shared libraries beside): the mirn libraries taken
# from their archives, the rest as the system has it (the README's recipe).
for prog in use_tables user_names; do
  # shellcheck disable=SC2046
  cc -std=c11 -Wall -Wextra -Werror -o $prog-static $prog.c $(pkg-config --cflags mirn-tables mirn-oqrel) \
     -L"$(pkg-config --variable=libdir mirn-tables)" \
     -Wl,-Bstatic -lmirn_zbind -lmirn_tbtables -lmirn_vos -lmirn_oqrel -Wl,-Bdynamic \
     -lcfitsio -lsqlite3 -lsybdb -lstdc++ -lm
  loads_no_mirn ./$prog-static
done
./use_tables-static "$work/static.tab" > /dev/null
check_user_names ./user_names-static

# A static-only install: the same prefix with the shared libraries and their CMake targets taken
# away, as -DMIRN_SHARED_LIBS=OFF installs it.
static="$work/static"
cp -a "$prefix" "$static"
static_libdir="$static/${libdir#"$prefix"/}"
rm -f "$static_libdir"/libmirn_*.so* "$static_libdir"/cmake/mirn/mirnShared*.cmake
export PKG_CONFIG_PATH="$static_libdir/pkgconfig"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror -o use_tables-static-only use_tables.c \
   $(pkg-config --static --cflags --libs mirn-tables mirn-oqrel)
./use_tables-static-only "$work/static-only.tab" > /dev/null
loads_no_mirn ./use_tables-static-only
unset PKG_CONFIG_PATH

# find_package: a C and a C++ project against the default install (shared and static targets) and
# against the static-only one (where mirn::tables and mirn::oqrel are the static libraries).
for lang in C CXX; do
  for kind in default static-only; do
    [ $kind = default ] && use_prefix="$prefix" || use_prefix="$static"
    dir="$work/consumer-$lang-$kind"
    cmake -S "$work" -B "$dir" -G Ninja -DUSE_LANG=$lang -DCMAKE_PREFIX_PATH="$use_prefix" > "$dir.log" 2>&1 &&
      cmake --build "$dir" >> "$dir.log" 2>&1 || fail "the $lang project against the $kind install: $(cat "$dir.log")"
    for prog in use_tables use_tables_static; do "$dir/$prog" "$dir/$prog.tab" > /dev/null; done
    for prog in user_names user_names_static; do check_user_names "$dir/$prog"; done
    loads_no_mirn "$dir/use_tables_static"
    if [ $kind = default ]; then
      ldd "$dir/use_tables" | grep -q "libmirn_zbind.so.1 => $libdir/" ||
        fail "the $lang find_package program does not load the installed library"
    else
      loads_no_mirn "$dir/use_tables"
    fi
  done
done

# mkparttab from the prefix on the sample data root.
bash "$src/scripts/make-sample.sh" "$work/sample" > /dev/null
(cd "$work/sample" && MIRN_ROOT="$work/sample/" "$prefix/bin/mkparttab" out.fits date=Jan-1-2004)
fitsverify -q "$work/sample/out.fits"
# Every code example of the README, built and run against the prefix on the sample data root.
bash "$src/scripts/install-check/readme-examples.sh" "$prefix" "$work/sample"

# Without GoogleTest the project configures, tests off (configuration only).
cmake -S "$src" -B "$work/no-gtest" -G Ninja -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON > "$work/no-gtest.log" ||
  fail "configuration without GoogleTest failed: $(cat "$work/no-gtest.log")"
grep -q '^BUILD_TESTING:BOOL=OFF' "$work/no-gtest/CMakeCache.txt" || fail "BUILD_TESTING is on without GoogleTest"
echo "install-check: the installed tree works from outside the source tree"

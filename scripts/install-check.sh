#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and uses it from outside the source tree, as a
# program of the family would: a C program through pkg-config and a C++ CMake project through
# find_package, each against the installed shared and static libraries, and mkparttab from the
# prefix on the sample data root.  Also checks that nothing installed names the build or source
# tree, and that a configuration without GoogleTest needs none.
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

cmake --install "$build" --prefix "$prefix" > /dev/null
libdir="$prefix/$(sed -n 's/^libdir=${prefix}\///p' "$(find "$prefix" -name mirn-tables.pc)")"

# Only the public headers, and nothing that names the build or source tree.
[ "$(cd "$prefix/include/mirn" && ls | tr '\n' ' ')" = "c_tables.h oqrel.h oqrel_fortran.h zbind.h " ] ||
  fail "unexpected headers: $(ls "$prefix/include/mirn")"
if grep -rIl -e "$build" -e "$src" "$prefix"; then fail "installed text files name the build or source tree"; fi
# No run path but the libraries' own directory ($ORIGIN).
for f in "$prefix"/bin/* "$libdir"/*.so.*; do
  if readelf -d "$f" | grep -E 'RPATH|RUNPATH' | grep -v '\[\$ORIGIN\]$'; then fail "$f carries a run path"; fi
done
# The programs are built from copies outside the source tree.
cp "$src/scripts/install-check/use_tables.c" "$src/scripts/install-check/CMakeLists.txt" "$work/"
cd "$work"

# pkg-config, shared: the installed shared libraries are the ones loaded.
export PKG_CONFIG_PATH="$libdir/pkgconfig"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror -o use_shared use_tables.c $(pkg-config --cflags --libs mirn-tables mirn-oqrel) \
   -Wl,-rpath,"$libdir"
./use_shared "$work/shared.tab"
ldd ./use_shared | grep -q "libmirn_zbind.so.1 => $libdir/" || fail "use_shared does not load the installed library"
# pkg-config, static: the same prefix with the shared libraries taken away, as a static install.
cp -a "$prefix" "$work/static"
rm -f "$work/static/${libdir#"$prefix"/}"/libmirn_*.so*
export PKG_CONFIG_PATH="$work/static/${libdir#"$prefix"/}/pkgconfig"
# shellcheck disable=SC2046
cc -std=c11 -Wall -Wextra -Werror -o use_static use_tables.c $(pkg-config --static --cflags --libs mirn-tables mirn-oqrel)
./use_static "$work/static.tab"
if ldd ./use_static | grep -q libmirn_; then fail "use_static loads a shared mirn library"; fi
unset PKG_CONFIG_PATH

# find_package, both kinds.
cmake -S "$work" -B "$work/consumer" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" > /dev/null
cmake --build "$work/consumer" > /dev/null
"$work/consumer/use_tables" "$work/cmake-shared.tab"
"$work/consumer/use_tables_static" "$work/cmake-static.tab"
ldd "$work/consumer/use_tables" | grep -q "libmirn_zbind.so.1 => $libdir/" ||
  fail "the find_package program does not load the installed library"
if ldd "$work/consumer/use_tables_static" | grep -q libmirn_; then fail "use_tables_static loads a shared mirn library"; fi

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

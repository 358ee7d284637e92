#!/usr/bin/env bash
# Cross-builds swapmeter.exe for 64-bit Windows and packs it in a zip: installs
# the Debian packages that are missing, builds the static OpenSceneGraph and
# FreeType from Debian's source packages or takes them from the cache (see
# windows-deps.sh), then configures and builds build-windows/ (or
# $SWAPMETER_WINDOWS_BUILD_DIR).
#   ./scripts/build-windows.sh               the program, its zip and the cross tests
#   ./scripts/build-windows.sh test          then runs those tests under wine (the exe
#                                            among them), and checks that two more builds
#                                            elsewhere give the same bytes, one with the
#                                            dependencies built anew until they have been
#                                            proven reproducible
#   ./scripts/build-windows.sh program       the program and its zip only
#   ./scripts/build-windows.sh reproducible  that check alone
#                                            (tests/package/windows-reproducible.sh)
source "$(dirname "$0")/setup.sh"
mode=${1:-all}
case $mode in
all | test | program | reproducible) ;;
*) echo "usage: $0 [test|program|reproducible]" >&2; exit 2 ;;
esac
install_missing "${windows_packages[@]}"
if [ "$mode" = reproducible ]; then
  exec "$repo/tests/package/windows-reproducible.sh"
fi
source "$repo/scripts/windows-deps.sh"

out=${SWAPMETER_WINDOWS_BUILD_DIR:-$repo/build-windows}
toolchain=$repo/cmake/toolchains/mingw-w64-x86_64.cmake
# One wine prefix, and one server for it from the dependencies' try_run to
# the last test, so that no program runs as the server comes or goes. Started
# only when something runs under wine: not for the program alone.
export SWAPMETER_WINEPREFIX=${SWAPMETER_WINEPREFIX:-$out/wineprefix}
start_wine() {
  [ -z "${wine_started:-}" ] || return 0
  wine_started=1
  trap 'WINEPREFIX=$SWAPMETER_WINEPREFIX wineserver -k 2>/dev/null || true' EXIT
  "$repo/cmake/toolchains/wine-run.sh" "$SWAPMETER_WINEPREFIX"
}

status=0
windows_deps_locate "$toolchain" || status=$?
case $status in
0) ;;
1) start_wine; windows_deps_build "$toolchain" ;;
*) exit 1 ;;
esac
testing=ON
[ "$mode" = program ] && testing=OFF
# Building the tests lists them by running each under wine.
[ $testing = OFF ] || start_wine
werror=OFF
[ "${CI:-}" = true ] && werror=ON
configure "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DSWAPMETER_WINDOWS_DEPS="$deps_prefix" \
  -DBUILD_TESTING=$testing -DSWAPMETER_WERROR=$werror
cmake --build "$out" -j "$build_jobs"
cmake --build "$out" --target zip >/dev/null
echo "The program: $out/app/swapmeter.exe"
echo "The zip:     $(ls "$out"/swapmeter-*-win64.zip)"

if [ "$mode" = test ]; then
  ctest --test-dir "$out" --output-on-failure -j "${SWAPMETER_TEST_JOBS:-4}"
  "$repo/tests/package/windows-reproducible.sh"
fi

#!/usr/bin/env bash
# Cross-builds swapmeter.exe for 64-bit Windows and packs it in a zip: installs
# the Debian packages that are missing, builds the static OpenSceneGraph and
# FreeType from Debian's source packages or takes them from the cache (see
# windows-deps.sh), then configures and builds build-windows/ (or
# $SWAPMETER_WINDOWS_BUILD_DIR). `./scripts/build-windows.sh test` then runs
# the cross-built unit tests under wine.
source "$(dirname "$0")/setup.sh"
windows_packages=(cmake dpkg-dev g++-mingw-w64-x86-64-posix mingw-w64-common wine wine64 googletest)
install_missing "${windows_packages[@]}"
source "$repo/scripts/windows-deps.sh"

out=${SWAPMETER_WINDOWS_BUILD_DIR:-$repo/build-windows}
toolchain=$repo/cmake/toolchains/mingw-w64-x86_64.cmake
# One wine prefix, and one server for it from the dependencies' try_run to
# the last test, so that no program runs as the server comes or goes.
export SWAPMETER_WINEPREFIX=${SWAPMETER_WINEPREFIX:-$out/wineprefix}
trap 'WINEPREFIX=$SWAPMETER_WINEPREFIX wineserver -k 2>/dev/null || true' EXIT
"$repo/cmake/toolchains/wine-run.sh" "$SWAPMETER_WINEPREFIX"

windows_deps_prefix "$toolchain"
werror=OFF
[ "${CI:-}" = true ] && werror=ON
cmake -S "$repo" -B "$out" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DSWAPMETER_WINDOWS_DEPS="$deps_prefix" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON -DSWAPMETER_WERROR=$werror >/dev/null
cmake --build "$out" -j "$(nproc)"
(cd "$out" && cpack --config CPackConfig.cmake >/dev/null)
echo "The program: $out/app/swapmeter.exe"
echo "The zip:     $(ls "$out"/swapmeter-*-win64.zip)"

if [ "${1:-}" = test ]; then
  ctest --test-dir "$out" --output-on-failure -j "${SWAPMETER_TEST_JOBS:-4}"
fi

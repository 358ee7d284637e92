#!/usr/bin/env bash
# Installs what is missing, builds and packages swapmeter:
#   ./scripts/package.sh           the Debian package, build/swapmeter_<version>_<arch>.deb,
#                                  checked with lintian (errors and warnings fail it)
#   ./scripts/package.sh windows   the Windows zip, cross-built by build-windows.sh in
#                                  build-windows/ and copied to build/
# Everything it makes stays in the build folders. The package's Maintainer field
# is SWAPMETER_PACKAGE_MAINTAINER ("Name <address>") when set; without it the
# build folder's, at first a placeholder that names no one.
source "$(dirname "$0")/setup.sh"
mode=${1:-deb}
case $mode in
deb | windows) ;;
*) echo "usage: $0 [windows]" >&2; exit 2 ;;
esac

if [ "$mode" = windows ]; then
  "$repo/scripts/build-windows.sh" program
  zip=$(ls "${SWAPMETER_WINDOWS_BUILD_DIR:-$repo/build-windows}"/swapmeter-*-win64.zip)
  mkdir -p "$build_dir"
  cp "$zip" "$build_dir/"
  echo "Windows zip: $build_dir/$(basename "$zip")"
  exit 0
fi

install_missing "${packages[@]}" "${package_packages[@]}"
maintainer=()
[ -n "${SWAPMETER_PACKAGE_MAINTAINER:-}" ] && maintainer=(-DSWAPMETER_PACKAGE_MAINTAINER="$SWAPMETER_PACKAGE_MAINTAINER")
build "$build_dir" -DBUILD_TESTING=OFF "${maintainer[@]}"
desktop-file-validate "$repo/packaging/swapmeter.desktop"

cpack_log=$build_dir/cpack.log
if ! (cd "$build_dir" && cpack -G DEB --config CPackConfig.cmake) >"$cpack_log" 2>&1; then
  cat "$cpack_log" >&2
  echo "cpack failed; its output is above and in $cpack_log" >&2
  exit 1
fi
deb=$(sed -n 's/^CPack: - package: \(.*\.deb\) generated\.$/\1/p' "$cpack_log")
[ -f "$deb" ] || { echo "cpack named no .deb it made; its output is in $cpack_log" >&2; exit 1; }
maintainer=$(dpkg-deb -f "$deb" Maintainer)
case $maintainer in
*.invalid\>) echo "Maintainer: $maintainer (a placeholder: set SWAPMETER_PACKAGE_MAINTAINER before publishing it)" ;;
*) echo "Maintainer: $maintainer" ;;
esac

# lintian says on stderr that it would rather not run as root: that is not about the package.
status=0
lintian --pedantic --display-info --fail-on error,warning "$deb" \
  2> >(grep -v '^running with root privileges is not recommended!$' >&2) || status=$?
if [ "$status" -ne 0 ]; then
  echo "lintian found errors or warnings in $deb" >&2
  exit "$status"
fi
echo "Debian package: $deb (lintian: no errors, no warnings)"

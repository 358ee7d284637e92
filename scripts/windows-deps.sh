# Sourced by build-windows.sh: the static OpenSceneGraph subset and FreeType the
# Windows build links, cross-built from Debian's own source packages and kept in
# a cache outside the build tree. Needs `repo` set and the build packages installed.
# windows_deps_locate <toolchain file>: sets deps_prefix to the cache entry for
# these sources, toolchain and scripts; status 1 when it is not built yet, 2
# when the sources cannot be found.
# windows_deps_build <toolchain file>: builds that entry (needs a wine server
# for the dependencies' try_run). Built with the toolchain's prefix maps, the
# libraries hold no path of the machine that built them.

deps_cache=${SWAPMETER_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/swapmeter/windows-deps}
deps_sources=(openscenegraph freetype)

# A private apt configuration: its own source list (deb-src lines for the mirrors
# and suites this machine's apt already uses), lists and caches, so the user's
# apt state is neither read for sources nor changed.
apt_private() { # <apt command> <args...>
  local tool=$1
  shift
  "$tool" -o Dir::Etc::SourceList="$deps_cache/apt/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$deps_cache/apt/lists" -o Dir::Cache="$deps_cache/apt/cache" \
    -o Dir::State::Status=/dev/null -o Debug::NoLocking=true -o APT::Sandbox::User="$(id -un)" "$@"
}

# deb-src lines for the machine's sources of Debian's archive (mirrors,
# security, snapshots; other vendors' repositories have no source packages),
# as apt itself reads them: one-line and deb822 files alike, disabled entries
# left out, wherever apt's configuration puts them. Their Release files are
# checked against apt's trusted keys (Debian's come with debian-archive-keyring).
# SWAPMETER_APT_ETC names another folder with a sources.list and a
# sources.list.d to read instead (a mirror of one's own, say).
debian_source_lines() {
  local from=()
  [ -n "${SWAPMETER_APT_ETC:-}" ] && from=(-o Dir::Etc::SourceList="$SWAPMETER_APT_ETC/sources.list"
    -o Dir::Etc::SourceParts="$SWAPMETER_APT_ETC/sources.list.d")
  apt-get "${from[@]}" indextargets --no-release-info --format 'deb-src $(REPO_URI) $(RELEASE) $(COMPONENT)' |
    sort -u | grep -E '^deb-src [^ ]+/debian(-security)?/ [^ ]+ [^ ]+$'
}

# Refreshes the private lists when they are missing or older than a day; an
# offline machine keeps using lists it already has.
refresh_source_lists() {
  mkdir -p "$deps_cache/apt/lists/partial" "$deps_cache/apt/cache/archives/partial"
  # A file of this run's own, renamed into place: builds in other folders
  # share the cache and may be here at the same time.
  local found
  found=$(mktemp "$deps_cache/apt/sources.list.XXXXXX") || return 1
  debian_source_lines >"$found" || true
  if [ ! -s "$found" ]; then
    rm -f "$found"
    echo "apt has no sources of Debian's archive (apt-get indextargets): cannot fetch source packages" >&2
    return 1
  fi
  chmod 644 "$found"
  mv "$found" "$deps_cache/apt/sources.list"
  local stamp=$deps_cache/apt/updated
  if [ -f "$stamp" ] && [ -n "$(find "$stamp" -mmin -1440)" ] &&
     cmp -s "$deps_cache/apt/sources.list" "$deps_cache/apt/sources.list.updated"; then
    return 0
  fi
  if apt_private apt-get update -qq; then
    cp "$deps_cache/apt/sources.list" "$deps_cache/apt/sources.list.updated"
    touch "$stamp"
  elif ! ls "$deps_cache/apt/lists/"*Sources* >/dev/null 2>&1; then
    return 1
  fi
}

# The version apt-get source would fetch, from the name of its .dsc.
source_version() { # <source package>
  apt_private apt-get source --print-uris -qq "$1" 2>/dev/null |
    sed -n -E "s/^'[^']*\/$1_([^/']*)\.dsc'.*/\1/p" | head -n 1 | sed 's/%2[bB]/+/g; s/%3[aA]/:/g; s/%7[eE]/~/g'
}

windows_deps_locate() { # <toolchain file>
  local toolchain=$1
  refresh_source_lists || return 2
  local name version
  deps_key_text=""
  for name in "${deps_sources[@]}"; do
    version=$(source_version "$name")
    if [ -z "$version" ]; then
      echo "apt cannot find the source package $name in $deps_cache/apt/sources.list" >&2
      return 2
    fi
    deps_key_text+="$name $version"$'\n'
  done
  # The toolchain: compilers, assembler and archiver, runtime headers and
  # libraries, and the CMake that drives them.
  deps_key_text+="$(dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 \
    mingw-w64-x86-64-dev cmake)"$'\n'
  deps_key_text+="$(cat "$repo/scripts/windows-deps.sh" "$toolchain" | sha256sum)"
  local key
  key=$(printf '%s' "$deps_key_text" | sha256sum | cut -c1-16)
  deps_prefix=$deps_cache/$key
  if [ -d "$deps_prefix" ]; then
    echo "Windows dependencies: cached in $deps_prefix"
    return 0
  fi
  return 1
}

windows_deps_build() { # <toolchain file>
  local toolchain=$1
  echo "Windows dependencies: building OpenSceneGraph and FreeType into $deps_prefix"
  local started=$SECONDS
  # Built beside the cache entry and renamed into place at the end, so an
  # interrupted build never looks like a finished one.
  local work
  work=$(mktemp -d "$deps_cache/build.XXXXXX")
  # Each step returns on failure: errexit does not hold in a function called under ||.
  if ! build_dependencies "$work" "$toolchain"; then
    echo "Windows dependencies: build failed; its files are in $work" >&2
    return 1
  fi
  printf '%s\n' "$deps_key_text" >"$work/prefix/KEY"
  if ! mv -T "$work/prefix" "$deps_prefix" 2>/dev/null && [ ! -d "$deps_prefix" ]; then
    echo "Windows dependencies: cannot move the build to $deps_prefix" >&2
    return 1
  fi
  rm -rf "$work"
  echo "Windows dependencies: built in $((SECONDS - started)) s"
}

deps_jobs() { nproc; }

build_dependencies() { # <work dir> <toolchain file>
  local work=$1 toolchain=$2 dsc
  (cd "$work" && logged "$work" sources apt_private apt-get source --download-only -q "${deps_sources[@]}") || return 1
  for dsc in "$work"/*.dsc; do
    (cd "$work" && logged "$work" sources dpkg-source --no-check -x "$dsc") || return 1
  done
  build_freetype "$work" "$toolchain" && build_osg "$work" "$toolchain" || return 1
  # The pkg-config files name the temporary folder they were installed into;
  # nothing here reads them, and without them an entry holds no folder of the
  # build that made it: the same files wherever it was built.
  rm -rf "$work/prefix/lib/pkgconfig"
}

# Runs a step of the dependency build with its output in <work>/<log>.log,
# showing the end of that log only when the step fails.
logged() { # <work dir> <log> <command...>
  local log=$1/$2.log
  shift 2
  if ! "$@" >>"$log" 2>&1; then
    echo "Windows dependencies: '$*' failed; the end of $log:" >&2
    tail -n 40 "$log" >&2
    return 1
  fi
}

build_freetype() { # <work dir> <toolchain file>
  local work=$1 toolchain=$2 src
  src=$(ls -d "$work"/freetype-*/) || return 1
  logged "$work" freetype cmake -S "$src" -B "$work/build-freetype" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DSWAPMETER_WINDOWS_DEPS="$work/prefix" \
    -DCMAKE_INSTALL_PREFIX="$work/prefix" -DBUILD_SHARED_LIBS=OFF \
    -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
    -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON || return 1
  logged "$work" freetype cmake --build "$work/build-freetype" -j "$(deps_jobs)" || return 1
  logged "$work" freetype cmake --install "$work/build-freetype" || return 1
  # LICENSE.TXT names the parts under other terms, all built in: the BDF and
  # PCF drivers (their READMEs hold their licences) and the gzip module's copy
  # of zlib (zlib.h opens with its licence).
  local licenses=$work/prefix/licenses/freetype
  mkdir -p "$licenses" || return 1
  cp "$src/LICENSE.TXT" "$src/docs/FTL.TXT" "$licenses/" || return 1
  cp "$src/src/bdf/README" "$licenses/BDF.TXT" || return 1
  cp "$src/src/pcf/README" "$licenses/PCF.TXT" || return 1
  sed -n '1,/\*\//{s|^/\* ||;/^\*\/$/d;p}' "$src/src/gzip/zlib.h" >"$licenses/ZLIB.TXT" || return 1
  grep -q 'Jean-loup Gailly and Mark Adler' "$licenses/ZLIB.TXT" || return 1
}

build_osg() { # <work dir> <toolchain file>
  local work=$1 toolchain=$2 src
  src=$(ls -d "$work"/openscenegraph-*/) || return 1
  # gnu++14: under C++17 OpenSceneGraph's sources meet an ambiguous `byte` in mingw's headers.
  logged "$work" openscenegraph cmake -S "$src" -B "$work/build-osg" -G "Unix Makefiles" -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DSWAPMETER_WINDOWS_DEPS="$work/prefix" \
    -DCMAKE_INSTALL_PREFIX="$work/prefix" -DCMAKE_PREFIX_PATH="$work/prefix" \
    -DCMAKE_CXX_STANDARD=14 -DCMAKE_CXX_EXTENSIONS=ON \
    -DDYNAMIC_OPENSCENEGRAPH=OFF -DDYNAMIC_OPENTHREADS=OFF \
    -DBUILD_OSG_APPLICATIONS=OFF -DBUILD_OSG_EXAMPLES=OFF -DOSG_WINDOWING_SYSTEM=None \
    -DBUILD_OSG_PLUGINS_BY_DEFAULT=OFF -DBUILD_OSG_PLUGIN_FREETYPE=ON -DOSG_TEXT_USE_FONTCONFIG=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON \
    -DFREETYPE_INCLUDE_DIRS="$work/prefix/include/freetype2" \
    -DFREETYPE_LIBRARY="$work/prefix/lib/libfreetype.a" || return 1
  logged "$work" openscenegraph cmake --build "$work/build-osg" -j "$(deps_jobs)" --target osgdb_freetype || return 1
  # Only the parts built above are installed, each folder's own install script.
  local part
  for part in src/OpenThreads src/osg src/osgUtil src/osgDB src/osgText src/osgPlugins/freetype; do
    logged "$work" openscenegraph cmake --install "$work/build-osg/$part" || return 1
  done
  mkdir -p "$work/prefix/licenses/openscenegraph" || return 1
  cp "$src/LICENSE.txt" "$work/prefix/licenses/openscenegraph/" || return 1
}

#!/usr/bin/env bash
# Builds swapmeter.exe and its zip twice, each from its own copy of the
# sources, in its own build folder, with the Windows dependencies in its own
# cache, and checks that both give the same bytes and that neither names a
# folder of either build. The first copy is a git checkout of its own (where
# git is installed), committed as the check runs; the second is outside any
# checkout, as sources are on a machine without git.
#   windows-reproducible.sh                the first build takes the dependencies
#                                          from the usual cache (building them there
#                                          if need be); the second builds them anew
#                                          in a cache of its own, unless that cache
#                                          entry has been proven reproducible before
#                                          (then it takes a copy): what every test
#                                          run checks (about 4 min on 2 cores with
#                                          the dependencies, 35 s without)
#   windows-reproducible.sh --rebuild-deps the second builds them anew in any case
#   windows-reproducible.sh --copy-deps    the second takes a copy of the first's:
#                                          the program alone, twice
# A cache entry is proven once a build of the dependencies in another folder gave
# the same files, and with them the same exe and zip: the check then records the
# entry's contents beside them (REPRODUCED), and a later check trusts the entry
# as long as its files are still those. The entry's name is the key of its
# sources, toolchain and recipe (scripts/windows-deps.sh), so a change of any of
# them makes a new entry, proven anew.
# Its scratch folder is build-reproducible/ (or $SWAPMETER_REPRODUCIBLE_DIR),
# emptied first.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
deps_mode=unless-proven
case ${1:-} in
"") ;;
--copy-deps) deps_mode=copy ;;
--rebuild-deps) deps_mode=rebuild ;;
*) echo "usage: $0 [--rebuild-deps|--copy-deps]" >&2; exit 2 ;;
esac
scratch=${SWAPMETER_REPRODUCIBLE_DIR:-$repo/build-reproducible}
usual_cache=${SWAPMETER_DEPS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/swapmeter/windows-deps}
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)

# Folders of different depths and lengths, so that no path can hide in padding.
source_one=$scratch/a
source_two=$scratch/second/copy-of-the-sources
build_one=$source_one/build-windows
build_two=$scratch/elsewhere/b
cache_one=$usual_cache
cache_two=$scratch/caches/the-second-cache

# The sources as they stand, built or not: in a git checkout, the tracked and
# untracked files that git does not ignore; without git (none installed, or
# sources from a tarball), every file but git's own and the build folders the
# scripts make (.gitignore's /build*/ and /Testing/).
copy_sources() { # <to>
  mkdir -p "$1"
  if command -v git >/dev/null && git -C "$repo" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$repo" && git ls-files -z --cached --others --exclude-standard) |
      (cd "$repo" && tar --null --files-from=- --ignore-failed-read -cf -) | tar -C "$1" -xf -
  else
    (cd "$repo" && find . -mindepth 1 -maxdepth 1 ! -name .git ! -name 'build*' ! -name Testing -print0 |
      tar --null --files-from=- -cf -) | tar -C "$1" -xf -
  fi
}
copy_sources "$source_one"
copy_sources "$source_two"
if command -v git >/dev/null; then
  git -C "$source_one" init -q
  git -C "$source_one" add -A
  git -C "$source_one" -c user.name=swapmeter -c user.email=check@swapmeter.invalid -c commit.gpgsign=false \
    commit -q -m "the sources as they stand"
  echo "$source_one: a git checkout, its commit dated now; $source_two: outside any checkout"
else
  echo "no git here: both copies are outside any checkout"
fi
# Git looks for a checkout in the folders above, as far as this one: not in
# the tree the check is run from.
export GIT_CEILING_DIRECTORIES=$scratch

# The second cache starts with the usual one's source lists, not its libraries.
mkdir -p "$cache_two"
[ ! -d "$usual_cache/apt" ] || cp -a "$usual_cache/apt" "$cache_two/"

# The dates the sources carry, not a builder's.
unset SOURCE_DATE_EPOCH
# The wine prefix of the main build, when the dependencies need it.
export SWAPMETER_WINEPREFIX=${SWAPMETER_WINEPREFIX:-$repo/build-windows/wineprefix}

build() { # <sources> <build folder> <cache> <log>
  local started=$SECONDS
  if ! SWAPMETER_WINDOWS_BUILD_DIR=$2 SWAPMETER_DEPS_CACHE=$3 "$1/scripts/build-windows.sh" program >"$4" 2>&1; then
    echo "FAIL: the build in $2 failed; the end of $4:"
    tail -n 30 "$4"
    exit 1
  fi
  echo "built in $2: $((SECONDS - started)) s"
}

# What a cache entry holds, as one hash: every file but the record of its proof.
entry_contents() { # <cache entry>
  (cd "$1" && find . -type f ! -name 'REPRODUCED*' -print0 | LC_ALL=C sort -z | xargs -0 sha256sum) | sha256sum | cut -c1-64
}
proven() { # <cache entry>: whether its files are those a check proved reproducible
  [ -f "$1/REPRODUCED" ] && [ "$(sed -n 's/^contents //p' "$1/REPRODUCED")" = "$(entry_contents "$1")" ]
}

build "$source_one" "$build_one" "$cache_one" "$scratch/one.log"
deps=$(sed -n 's/^Windows dependencies: \(cached\|building OpenSceneGraph and FreeType\) in\(to\)\? //p' "$scratch/one.log" | tail -n 1)
[ -d "$deps" ] || { echo "FAIL: cannot tell which dependencies $build_one used"; exit 1; }
if [ "$deps_mode" = unless-proven ]; then
  deps_mode=rebuild
  if proven "$deps"; then
    deps_mode=copy
    echo "dependencies: $deps proven reproducible before ($(sed -n 's/^proven //p' "$deps/REPRODUCED")): copied"
  fi
fi
if [ "$deps_mode" = copy ]; then
  # The first build's dependencies, under another name.
  cp -a "$deps" "$cache_two/"
fi
build "$source_two" "$build_two" "$cache_two" "$scratch/two.log"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

exe_one=$build_one/app/swapmeter.exe
exe_two=$build_two/app/swapmeter.exe
zip_one=$(ls "$build_one"/swapmeter-*-win64.zip)
zip_two=$(ls "$build_two"/swapmeter-*-win64.zip)

# Where the first difference lies: which section of the exe, which zip entry.
explain_exe() {
  local offset index name size vma lma start rest
  offset=$(cmp "$exe_one" "$exe_two" 2>/dev/null | sed -n 's/.* byte \([0-9]*\),.*/\1/p' || true)
  [ -n "$offset" ] || return 0
  offset=$((offset - 1))
  echo "  sizes $(stat -c %s "$exe_one") and $(stat -c %s "$exe_two"); the first difference at byte $offset,"
  local where="in the PE headers"
  while read -r index name size vma lma start rest; do
    # Sections without file contents (.bss) have offset 0.
    [[ $index =~ ^[0-9]+$ ]] && ((16#$start > 0)) || continue
    if ((offset >= 16#$start && offset < 16#$start + 16#$size)); then
      where="in section $name"
    fi
  done < <(x86_64-w64-mingw32-objdump -h "$exe_one")
  echo "  $where"
}
explain_zip() {
  diff <(unzip -Z -v "$zip_one" | grep -v '^Archive') <(unzip -Z -v "$zip_two" | grep -v '^Archive') | head -n 20 || true
}

if cmp -s "$exe_one" "$exe_two"; then
  echo "same exe: $(sha256sum <"$exe_one" | cut -c1-16) ($(stat -c %s "$exe_one") bytes)"
else
  fail "the two builds' swapmeter.exe differ"
  explain_exe || true
fi
if cmp -s "$zip_one" "$zip_two"; then
  echo "same zip: $(sha256sum <"$zip_one" | cut -c1-16) ($(stat -c %s "$zip_one") bytes)"
else
  fail "the two builds' zips differ"
  explain_zip || true
fi

# No folder of either build in what they made, nor a temporary folder of a
# dependency build (mktemp's build.XXXXXX). Whole paths only: the sources may
# sit in a folder as short as /src, which mingw-w64's own file names hold.
source "$repo/tests/package/folder-names.sh"
folders=("$source_one" "$source_two" "$build_one" "$build_two" "$cache_one" "$cache_two" "$repo")
for made in "$exe_one" "$exe_two" "$zip_one"; do
  if [ "$made" = "$zip_one" ]; then
    text=$(unzip -p "$made" | strings -a -n 6)
  else
    text=$(strings -a -n 6 "$made")
  fi
  for folder in "${folders[@]}"; do
    naming=$(lines_naming_folder "$folder" <<<"$text")
    if [ -n "$naming" ]; then
      fail "$made names $folder:"
      sort -u <<<"$naming" | head -n 5
    fi
  done
  if grep -qE '/build\.[A-Za-z0-9]{6}/' <<<"$text"; then
    fail "$made names a dependency build's temporary folder:"
    grep -E '/build\.[A-Za-z0-9]{6}/' <<<"$text" | sort -u | head -n 5
  fi
done

# Dependencies built anew: the same files as the entry the first build took.
if [ "$deps_mode" = rebuild ]; then
  deps_two=$cache_two/$(basename "$deps")
  if [ ! -d "$deps_two" ]; then
    fail "the second build made no dependencies in $deps_two"
  elif ! diff -r -q -x 'REPRODUCED*' "$deps" "$deps_two" >"$scratch/deps.diff" 2>&1; then
    fail "the dependencies built anew differ from $deps:"
    head -n 10 "$scratch/deps.diff"
  fi
fi

[ "$failures" -eq 0 ] || exit 1
if [ "$deps_mode" = rebuild ]; then
  # Renamed into place: another check may be reading it.
  record=$(mktemp "$deps/REPRODUCED.XXXXXX")
  printf 'contents %s\nproven %s\n' "$(entry_contents "$deps")" "$(date -u +%Y-%m-%dT%H:%M:%SZ)" >"$record"
  chmod 644 "$record"
  mv -f "$record" "$deps/REPRODUCED"
  echo "dependencies: built anew, the same files as $deps: recorded as proven"
fi
echo "reproducible: two builds in different folders and caches gave the same exe and zip"

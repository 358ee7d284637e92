#!/usr/bin/env bash
# The reproducibility check's folder scan (folder-names.sh) on a table of
# strings: what a build could leave in its output (a source file's path, a
# prefix map, a quoted path) is found, and a folder's name inside a longer
# path is not, however short the folder's path (a checkout at /src).
set -euo pipefail
source "$(dirname "$0")/folder-names.sh"

failures=0
# folder | text | found (yes or no)
while IFS='|' read -r folder text expected; do
  [ -n "$folder" ] || continue
  found=no
  [ -z "$(lines_naming_folder "$folder" <<<"$text")" ] || found=yes
  if [ "$found" != "$expected" ]; then
    echo "FAIL: $folder in '$text': found $found, expected $expected"
    failures=$((failures + 1))
  fi
done <<'CASES'
/src|/src/app/main.cpp|yes
/src|/src|yes
/src|-ffile-prefix-map=/src/build-windows=.|yes
/src|"/src/platform/x11/XErrors.cpp"|yes
/src|assertion failed at /src/scene/Hud.cpp:12|yes
/src|./mingw-w64-libraries/winpthreads/src/cond.c|no
/src|/build/mingw-w64-hXyz/mingw-w64-10.0.0/mingw-w64-crt/src/crt.c|no
/src|../src/thread.c|no
/src|/srcdir/lib.c|no
/src|/src.old/lib.c|no
/src|/usr/src/linux|no
/build|/buildd/openscenegraph-3.6.5/src/osg/Node.cpp|no
/build|/build/osg/Node.cpp|yes
/work/wt+1/a.b|/work/wt+1/a.b/app/main.cpp|yes
/work/wt+1/a.b|/work/wt+1/aXb/app/main.cpp|no
/work/wt+1/a.b|/work/wtt1/a.b/app/main.cpp|no
CASES
[ "$failures" -eq 0 ] || exit 1
echo "the folder scan finds whole paths only"

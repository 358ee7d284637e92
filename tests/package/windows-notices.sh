#!/usr/bin/env bash
# The notices in the Windows zip against what swapmeter.exe holds: every
# library member and object file that the linker's map shows linked in belongs
# to a part in the table below, and each part present has its licence texts
# in the zip's licenses/ folder and its name in README.txt. Anything the table
# does not know fails the test: put its licence in the zip, name it in
# README.txt, then add it here.
#   windows-notices.sh <swapmeter.map> <the unpacked zip's top folder>
set -euo pipefail
map=$1
top=$2

# What was linked in: "archive(member)" from the map's first section, and the
# object files it loaded whole.
linked=$(awk '/^Archive member included/ { members = 1; next }
              /^Discarded input sections/ { members = 0 }
              members && /^[^ \t]/ { print $1 }
              /^LOAD .*\.o(bj)?$/ { print $2 }' "$map")
[ -n "$linked" ] || { echo "FAIL: $map lists nothing linked in"; exit 1; }

# part | what of it is linked in (an extended regular expression)
# (libopengl32-delayed.a is dlltool's output for OPENGL32.dll's names, made by
# our build: thunks, nobody's code.)
parts='swapmeter|(^|/)libswapmeter_[a-z]+\.a\(|^CMakeFiles/swapmeter\.dir/objects\.a\(|(^|/)libopengl32-delayed\.a\(
openscenegraph|/lib(osg[A-Za-z]*|OpenThreads)\.a\(|/osgPlugins-[0-9.]+/libosgdb_[a-z0-9]+\.a\(
freetype|/libfreetype\.a\(
freetype-bdf|/libfreetype\.a\((bdf|ftbase)\.c\.obj\)
freetype-pcf|/libfreetype\.a\(pcf\.c\.obj\)
zlib|/libfreetype\.a\(ftgzip\.c\.obj\)
gcc-runtime|/lib(stdc\+\+|supc\+\+|gcc|gcc_eh)\.a\(|/crt(begin|end)\.o$
mingw-w64|/x86_64-w64-mingw32/lib/[^/]+\.a\(|/x86_64-w64-mingw32/lib/crt2\.o$'

# part | its licence texts in licenses/ | its name in README.txt
# (ftbase holds fthash.c, under the BDF driver's licence.)
notices='swapmeter|swapmeter/LICENSE.txt|swapmeter
openscenegraph|openscenegraph/LICENSE.txt|OpenSceneGraph
freetype|freetype/LICENSE.TXT freetype/FTL.TXT|FreeType
freetype-bdf|freetype/BDF.TXT|BDF
freetype-pcf|freetype/PCF.TXT|PCF
zlib|freetype/ZLIB.TXT|zlib
gcc-runtime|gcc-runtime/COPYING3.txt gcc-runtime/COPYING.RUNTIME.txt|GCC Runtime Library Exception
mingw-w64|mingw-w64/copyright.txt|winpthreads'

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

present=""
unknown=""
while IFS= read -r item; do
  matched=""
  while IFS='|' read -r part pattern; do
    if [[ $item =~ $pattern ]]; then
      matched=1
      [[ " $present " == *" $part "* ]] || present+=" $part"
    fi
  done <<<"$parts"
  [ -n "$matched" ] || unknown+="  $item"$'\n'
done <<<"$linked"
[ -z "$unknown" ] || fail "linked into swapmeter.exe, but no notice covers it:"$'\n'"$unknown"

readme=$top/README.txt
[ -s "$readme" ] || fail "no $readme"
checked=0
while IFS='|' read -r part licences name; do
  if [[ " $present " != *" $part "* ]]; then
    fail "the map shows nothing of $part: is the table above out of date?"
    continue
  fi
  for licence in $licences; do
    file=$top/licenses/$licence
    if [ ! -s "$file" ]; then
      fail "$part is in swapmeter.exe, but the zip has no licenses/$licence"
    elif grep -q $'[^\r]$' "$file"; then
      fail "licenses/$licence has lines without Windows line ends"
    fi
    checked=$((checked + 1))
  done
  grep -qF "$name" "$readme" || fail "$part is in swapmeter.exe, but README.txt does not name it ($name)"
done <<<"$notices"

echo "$(wc -l <<<"$linked") linked files in$present; $checked licence texts checked"
[ "$failures" -eq 0 ]

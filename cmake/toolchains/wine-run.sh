#!/bin/sh
# wine-run.sh <wine prefix> <program.exe> [arguments...]: the cross build's
# emulator. Runs a Windows program under wine in the given prefix, making the
# prefix on first use, one maker at a time, so parallel tests do not each start
# one. Wine's own diagnostics stay off unless WINEDEBUG says otherwise.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  # No Mono or Gecko: nothing here needs .NET or HTML, and their installers would ask.
  WINEDLLOVERRIDES="mscoree,mshtml=" flock "$prefix.lock" \
    sh -c '[ -f "$WINEPREFIX/system.reg" ] || { wineboot -i && wineserver -w; } >/dev/null 2>&1'
fi
exec wine "$@"

#!/bin/sh
# wine-run.sh <wine prefix> [program.exe [arguments...]]: the cross build's
# emulator. Runs a Windows program under wine in the given prefix, making the
# prefix first if no run has made it yet. Wine's own diagnostics stay off
# unless WINEDEBUG says otherwise.
#
# Without a program it makes the prefix and starts a server for it that stays
# up until `wineserver -k`. Left to the programs, the server would stop
# whenever none of them runs and start again with the next, and a program
# started as it stops can die before its first line; and the services the
# first program starts would hold that program's output open to the end.
set -e
prefix=$1
shift
export WINEPREFIX="$prefix"
export WINEDEBUG="${WINEDEBUG:--all}"
# The stamp, not system.reg, says the prefix is made: wine writes that file
# long before wineboot is done.
ready=$prefix/.swapmeter-prefix-ready
if [ ! -f "$ready" ]; then
  mkdir -p "$(dirname "$prefix")"
  # One maker at a time; the others wait for its stamp. No DISPLAY: wineboot
  # would show its progress on it. No Mono or Gecko: nothing here needs .NET
  # or HTML, and their installers would ask.
  WINEDLLOVERRIDES="mscoree,mshtml=" flock "$prefix.lock" env -u DISPLAY sh -c \
    '[ -f "$1" ] || { { wineboot -i && wineserver -w; } >/dev/null 2>&1 && touch "$1"; }' sh "$ready"
fi
if [ $# -eq 0 ]; then
  # Status 2: a server is already up for this prefix, which is as good.
  wineserver -p </dev/null >/dev/null 2>&1 || [ $? -eq 2 ]
  # Starts the services now, with no output of anyone's to hold.
  wine cmd /c exit </dev/null >/dev/null 2>&1
  exit 0
fi
exec wine "$@"

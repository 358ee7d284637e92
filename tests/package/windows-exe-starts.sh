#!/usr/bin/env bash
# windows-exe-starts.sh <swapmeter.exe> <emulator...>: the exe, started under
# wine (the emulator: the build's wine-run.sh and its prefix) on a private
# Xvfb, opens its window, draws a frame there (the line: a pixel that is not
# black), and ends with status 0 and nothing on stderr when Escape is pressed.
# An exe that crashes or hangs at any of these steps fails, with what it wrote.
# Every wait is bounded; the deadlines stretch by SWAPMETER_TEST_TIME_SCALE.
set -euo pipefail
exe=$1
shift
emulator=("$@")
scale=${SWAPMETER_TEST_TIME_SCALE:-1}
seconds() { awk -v s="$1" -v f="$scale" 'BEGIN { printf "%d", s * f + 0.5 }'; }

scratch=$(mktemp -d)
program=""
xvfb=""
cleanup() {
  # The program only: the wine server is the build's, shared with other tests.
  [ -z "$program" ] || kill -9 "$program" 2>/dev/null || true
  [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  if [ -s "$scratch/stderr" ]; then
    echo "its stderr:"
    head -c 4000 "$scratch/stderr"
  fi
  exit 1
}

mkfifo "$scratch/displayfd"
Xvfb -displayfd 3 -screen 0 640x480x24 -br -nolisten tcp 3>"$scratch/displayfd" >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
read -r -t "$(seconds 30)" number <"$scratch/displayfd" || fail "Xvfb did not start: $(cat "$scratch/xvfb.log")"
export DISPLAY=:$number

# No debugger for a crash: wine's would wait on a dialog, here its status ends the run.
WINEDLLOVERRIDES="winedbg.exe=d" "${emulator[@]}" "$exe" </dev/null >"$scratch/stdout" 2>"$scratch/stderr" &
program=$!

# ended: whether the program has ended; its status is then in $status.
ended() {
  kill -0 "$program" 2>/dev/null && return 1
  status=0
  wait "$program" || status=$?
  program=""
  return 0
}

deadline=$((SECONDS + $(seconds 60)))
window=""
while [ -z "$window" ]; do
  ended && fail "it ended with status $status before its window was there"
  [ $SECONDS -lt $deadline ] || fail "no window named swapmeter within $(seconds 60) s"
  window=$(xdotool search --name '^swapmeter$' 2>/dev/null | head -n 1 || true)
  [ -n "$window" ] || sleep 0.2
done

# The screen is black (-br, and the window's own background) until a frame
# shows the white line.
deadline=$((SECONDS + $(seconds 30)))
while :; do
  ended && fail "it ended with status $status before a frame was shown"
  brightest=$(xwd -silent -root | convert xwd:- -format '%[max]' info: 2>/dev/null || echo 0)
  [ "${brightest%.*}" -gt 0 ] && break
  [ $SECONDS -lt $deadline ] || fail "its window showed no frame within $(seconds 30) s"
  sleep 0.2
done

xdotool windowfocus --sync "$window" key Escape
deadline=$((SECONDS + $(seconds 20)))
until ended; do
  [ $SECONDS -lt $deadline ] || fail "still running $(seconds 20) s after Escape"
  sleep 0.1
done
[ "$status" -eq 0 ] || fail "Escape ended it with status $status, not 0"
[ ! -s "$scratch/stderr" ] || fail "it wrote to stderr"
echo "started, drew a frame and ended with status 0 on Escape"

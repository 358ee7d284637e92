#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture: swapmeter with its overlay on,
# on a private 800x600 Xvfb whose swaps the test suite's simulated display paces
# at 60 Hz (plain Xvfb has no retraces, and the overlay would show how fast the
# machine draws instead). Run it again to regenerate the picture.
source "$(dirname "$0")/setup.sh"
install_missing "${packages[@]}" "${test_packages[@]}"
cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON >/dev/null
cmake --build "$build_dir" -j "${SWAPMETER_BUILD_JOBS:-$(nproc)}" --target swapmeter swapmeter_simdisplay
program=$build_dir/app/swapmeter
simdisplay=$build_dir/tests/simdisplay/swapmeter_simdisplay.so
shot=$repo/docs/screenshot.png

start_private_xvfb 800x600x24
DISPLAY=$xvfb_display LD_PRELOAD=$simdisplay SWAPMETER_SIM_HZ=60 "$program" &
program_pid=$!
if ! DISPLAY=$xvfb_display timeout 20 xdotool search --sync --name '^swapmeter$' >/dev/null; then
  echo "swapmeter's window did not appear" >&2
  kill "$program_pid" 2>/dev/null || true
  exit 1
fi
sleep 1
DISPLAY=$xvfb_display xdotool key f   # show the measured rate
sleep 2                               # let the rate settle on the simulated 60 Hz
DISPLAY=$xvfb_display xwd -root -silent | convert xwd:- -strip "png:$shot"
DISPLAY=$xvfb_display xdotool key Escape
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || { echo "swapmeter exited with status $status" >&2; exit 1; }
echo "Wrote $shot"

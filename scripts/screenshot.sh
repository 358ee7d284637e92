#!/usr/bin/env bash
# Makes docs/screenshot.png, the README's picture: swapmeter with its overlay on,
# on a private 800x600 Xvfb whose swaps the test suite's simulated display paces
# at 60 Hz (plain Xvfb has no retraces, and the overlay would show how fast the
# machine draws instead). Run it again to regenerate the picture.
source "$(dirname "$0")/setup.sh"
install_missing "${packages[@]}" "${test_packages[@]}"
configure "$build_dir" -DBUILD_TESTING=ON
cmake --build "$build_dir" -j "$build_jobs" --target swapmeter swapmeter_simdisplay
program=$build_dir/app/swapmeter
simdisplay=$build_dir/tests/simdisplay/swapmeter_simdisplay.so
shot=$repo/docs/screenshot.png

start_private_xvfb 800x600x24
DISPLAY=$xvfb_display LD_PRELOAD=$simdisplay SWAPMETER_SIM_HZ=60 "$program" &
program_pid=$!
wait_for_window "$xvfb_display" swapmeter 20 || { kill "$program_pid" 2>/dev/null || true; exit 1; }
sleep 1
DISPLAY=$xvfb_display xdotool key f   # show the measured rate
sleep 2                               # let the rate settle on the simulated 60 Hz
DISPLAY=$xvfb_display xwd -root -silent | convert xwd:- -strip "png:$shot"
DISPLAY=$xvfb_display xdotool key Escape
status=0
wait "$program_pid" || status=$?
[ "$status" -eq 0 ] || { echo "swapmeter exited with status $status" >&2; exit 1; }
echo "Wrote $shot"

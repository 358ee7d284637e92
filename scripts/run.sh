#!/usr/bin/env bash
# Installs what is missing, builds, and runs swapmeter on your display. Without a
# display it runs on a private virtual one for a few seconds and saves a screenshot.
source "$(dirname "$0")/setup.sh"
install_missing "${packages[@]}"
build "$build_dir" -DBUILD_TESTING=OFF
program=$build_dir/app/swapmeter

if [ -n "${WAYLAND_DISPLAY:-}" ] || [ -n "${DISPLAY:-}" ]; then
  exec "$program"
fi

echo "No display is set (WAYLAND_DISPLAY and DISPLAY are empty): running swapmeter for a few seconds on a private virtual display."
echo "A virtual display has no vertical blank to pace frames by: swapmeter will say it offers no swap control, and draw as fast as it can."
start_private_xvfb 1280x1024x24
DISPLAY=$xvfb_display "$program" &
program_pid=$!
wait_for_window "$xvfb_display" swapmeter 20 || { kill "$program_pid" 2>/dev/null || true; exit 1; }
sleep 1
DISPLAY=$xvfb_display xdotool key f   # show the measured rate
sleep 2
shot=$build_dir/swapmeter-screenshot.png
DISPLAY=$xvfb_display xwd -root -silent | convert xwd:- "$shot"
echo "What it showed: $shot"
DISPLAY=$xvfb_display xdotool key Escape
status=0
wait "$program_pid" || status=$?
echo "swapmeter exited with status $status"
exit "$status"

#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite. Tests start
# private Xvfb servers of their own; the suite as a whole runs with DISPLAY set
# to one more private server, so nothing can reach your desktop.
source "$(dirname "$0")/setup.sh"
install_missing "${packages[@]}" "${test_packages[@]}"
werror=OFF
[ "${CI:-}" = true ] && werror=ON
build -DBUILD_TESTING=ON -DSWAPMETER_WERROR=$werror
start_private_xvfb 640x480x24
DISPLAY=$xvfb_display ctest --test-dir "$build_dir" --output-on-failure -j "${SWAPMETER_TEST_JOBS:-4}"

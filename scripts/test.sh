#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: a plain build,
# then AddressSanitizer + UndefinedBehaviorSanitizer and ThreadSanitizer builds
# (`./scripts/test.sh plain` runs the plain build only). Tests start private Xvfb
# servers of their own; the suite as a whole runs with DISPLAY set to one more
# private server, so nothing can reach your desktop.
source "$(dirname "$0")/setup.sh"
install_missing "${packages[@]}" "${test_packages[@]}"
werror=OFF
[ "${CI:-}" = true ] && werror=ON
jobs=${SWAPMETER_TEST_JOBS:-4}
supp=$repo/tests/sanitizers

start_private_xvfb 640x480x24
export DISPLAY=$xvfb_display

run_suite() { # <build dir> <label regex> [cmake options...]
  local dir=$1 labels=$2
  shift 2
  build "$dir" -DBUILD_TESTING=ON -DSWAPMETER_WERROR=$werror "$@"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L "$labels"
}

run_suite "$build_dir" '.*'
[ "${1:-}" = plain ] && exit 0

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1 \
LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1 \
  run_suite "$build_dir-asan" 'unit|x11|e2e' -DSWAPMETER_SANITIZE=address,undefined -DSWAPMETER_BUILD_BENCH=OFF

echo "== ThreadSanitizer"
TSAN_OPTIONS=suppressions=$supp/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1:atexit_sleep_ms=0 \
  run_suite "$build_dir-tsan" 'unit|x11|e2e' -DSWAPMETER_SANITIZE=thread -DSWAPMETER_BUILD_BENCH=OFF

#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite:
#   ./scripts/test.sh           everything: the Windows build (cross-built, its unit
#                               tests and its end-to-end tests under wine), then the
#                               plain Linux build, then AddressSanitizer + UBSan and
#                               ThreadSanitizer builds
#   ./scripts/test.sh plain     the plain Linux build only
#   ./scripts/test.sh windows   the Windows build's tests only
# Tests start private Xvfb servers of their own; the suite as a whole runs with
# DISPLAY set to one more private server, so nothing can reach your desktop.
source "$(dirname "$0")/setup.sh"
mode=${1:-all}
case $mode in
all | plain | windows) ;;
*) echo "usage: $0 [plain|windows]" >&2; exit 2 ;;
esac
install_missing "${packages[@]}" "${test_packages[@]}"
werror=OFF
[ "${CI:-}" = true ] && werror=ON
jobs=${SWAPMETER_TEST_JOBS:-4}
supp=$repo/tests/sanitizers
windows_exe=${SWAPMETER_WINDOWS_BUILD_DIR:-$repo/build-windows}/app/swapmeter.exe

start_private_xvfb 640x480x24
export DISPLAY=$xvfb_display

run_suite() { # <build dir> <label regex> [cmake options...]
  local dir=$1 labels=$2
  shift 2
  build "$dir" -DBUILD_TESTING=ON -DSWAPMETER_WERROR=$werror "$@"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L "$labels"
}

if [ "$mode" != plain ]; then
  echo "== Windows: the cross build, and its unit tests under wine"
  "$repo/scripts/build-windows.sh" test
fi
case $mode in
plain) run_suite "$build_dir" '.*' -DSWAPMETER_WINDOWS_EXE= ; exit 0 ;;
windows)
  echo "== Windows: swapmeter.exe end to end under wine"
  run_suite "$build_dir" '^wine$' -DSWAPMETER_WINDOWS_EXE="$windows_exe"
  exit 0 ;;
esac

echo "== Linux, with the Windows build's end-to-end tests under wine"
run_suite "$build_dir" '.*' -DSWAPMETER_WINDOWS_EXE="$windows_exe"

echo "== AddressSanitizer + UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1 \
LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1 \
  run_suite "$build_dir-asan" 'unit|x11|e2e' -DSWAPMETER_SANITIZE=address,undefined -DSWAPMETER_BUILD_BENCH=OFF

echo "== ThreadSanitizer"
TSAN_OPTIONS=suppressions=$supp/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1:atexit_sleep_ms=0 \
  run_suite "$build_dir-tsan" 'unit|x11|e2e' -DSWAPMETER_SANITIZE=thread -DSWAPMETER_BUILD_BENCH=OFF

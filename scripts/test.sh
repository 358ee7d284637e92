#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite:
#   ./scripts/test.sh           everything: the Windows build (cross-built, its unit
#                               tests and its end-to-end tests under wine), then the
#                               plain Linux build, then AddressSanitizer + UBSan and
#                               ThreadSanitizer builds
#   ./scripts/test.sh plain     the plain Linux build only
#   ./scripts/test.sh windows   the Windows build's tests only
#   ./scripts/test.sh windows plain asan tsan
#                               any of the phases, in that order (all of them is
#                               the same as none)
# Tests start private Xvfb servers of their own; the suite as a whole runs with
# DISPLAY set to one more private server and WAYLAND_DISPLAY empty, so nothing
# can reach your desktop.
# A failing phase does not stop the next; the last lines sum up every phase, the
# very last "N passed, N failed", and the status is non-zero if anything failed.
source "$(dirname "$0")/setup.sh"
want_windows="" want_plain="" want_asan="" want_tsan=""
[ $# -gt 0 ] || set -- windows plain asan tsan
for phase in "$@"; do
  case $phase in
  windows) want_windows=1 ;;
  plain) want_plain=1 ;;
  asan) want_asan=1 ;;
  tsan) want_tsan=1 ;;
  *) echo "usage: $0 [windows] [plain] [asan] [tsan]" >&2; exit 2 ;;
  esac
done
install_missing "${packages[@]}" "${test_packages[@]}"
werror=OFF
[ "${CI:-}" = true ] && werror=ON
jobs=${SWAPMETER_TEST_JOBS:-4}
supp=$repo/tests/sanitizers
windows_exe=${SWAPMETER_WINDOWS_BUILD_DIR:-$repo/build-windows}/app/swapmeter.exe
logs=$build_dir/test-phases
mkdir -p "$logs"

start_private_xvfb 640x480x24
export DISPLAY=$xvfb_display
# Nor your Wayland compositor: the Wayland tests start compositors of their own.
export WAYLAND_DISPLAY=

run_suite() { # <build dir> <label regex> [cmake options...]
  local dir=$1 labels=$2
  shift 2
  # The tests' own Mesa shader cache (tests/CMakeLists.txt), empty for each run.
  rm -rf "$dir/test-scratch/mesa-shader-cache"
  build "$dir" -DBUILD_TESTING=ON -DSWAPMETER_WERROR=$werror "$@" &&
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L "$labels"
}

summary=()
passed_in_all=0
failed_in_all=0

# run_phase <name> <command...>: runs the command with its output shown and kept
# in a log, then counts its tests from ctest's closing lines. A phase that ends
# badly without a failed test (a build that breaks, say) counts as one failure.
run_phase() {
  local name=$1
  shift
  local log=$logs/$((${#summary[@]} + 1)).log
  echo "== $name"
  local status=0 started=$SECONDS
  "$@" 2>&1 | tee "$log" || status=$?
  local counts total=0 failed=0 skipped=0 passed=0 note=""
  counts=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+$' "$log" | tail -n 1 || true)
  if [ -n "$counts" ]; then
    failed=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$counts")
    total=$(sed -E 's/.* out of ([0-9]+)$/\1/' <<<"$counts")
    skipped=$(grep -cE $'^\t *[0-9]+ - .* \\((Skipped|Disabled)\\)$' "$log" || true)
    passed=$((total - failed - skipped))
  fi
  if [ "$status" -ne 0 ] && [ "$failed" -eq 0 ]; then
    failed=1
    note=" (it stopped with status $status before its tests could fail: see $log)"
  elif [ "$failed" -ne 0 ]; then
    note=" (output: $log)"
  fi
  summary+=("$(printf '%-38s %5d passed, %d failed, %d skipped, %d s%s' "$name:" "$passed" "$failed" "$skipped" \
    $((SECONDS - started)) "$note")")
  passed_in_all=$((passed_in_all + passed))
  failed_in_all=$((failed_in_all + failed))
}

# intercept_tls_get_addr=0: GCC 12's runtime takes a dynamic TLS block that
# happens to start 16 bytes into a page for an old glibc's, reads a length from
# before it, and the leak check's tracer dies on exit ("Tracer caught signal
# 11") after a test passed. The blocks stay scanned: they are heap blocks
# reachable from each thread's TLS.
asan() {
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:detect_stack_use_after_return=1:intercept_tls_get_addr=0 \
  LSAN_OPTIONS=suppressions=$supp/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=suppressions=$supp/ubsan.supp:print_stacktrace=1:halt_on_error=1 \
    run_suite "$build_dir-asan" 'unit|x11|e2e' -DSWAPMETER_SANITIZE=address,undefined -DSWAPMETER_BUILD_BENCH=OFF
}

tsan() {
  TSAN_OPTIONS=suppressions=$supp/tsan.supp:halt_on_error=0:exitcode=66:second_deadlock_stack=1:atexit_sleep_ms=0 \
    run_suite "$build_dir-tsan" 'unit|x11|e2e' -DSWAPMETER_SANITIZE=thread -DSWAPMETER_BUILD_BENCH=OFF
}

release=$(. /etc/os-release && echo "Debian ${VERSION_ID:-?}")
echo "== Testing on $release ($(nproc) cores)"
# The Windows program's end-to-end tests run in the plain build's suite when
# both are asked for.
[ -z "$want_windows" ] ||
  run_phase "Windows: cross tests, reproducibility" "$repo/scripts/build-windows.sh" test
if [ -n "$want_plain" ] && [ -n "$want_windows" ]; then
  run_phase "Linux, plain, and Windows end to end" run_suite "$build_dir" '.*' -DSWAPMETER_WINDOWS_EXE="$windows_exe"
elif [ -n "$want_plain" ]; then
  run_phase "Linux, plain" run_suite "$build_dir" '.*' -DSWAPMETER_WINDOWS_EXE=
elif [ -n "$want_windows" ]; then
  run_phase "Windows: end to end under wine" run_suite "$build_dir" '^wine$' -DSWAPMETER_WINDOWS_EXE="$windows_exe"
fi
[ -z "$want_asan" ] || run_phase "AddressSanitizer + UBSan" asan
[ -z "$want_tsan" ] || run_phase "ThreadSanitizer" tsan

echo "== Summary ($release)"
printf '%s\n' "${summary[@]}"
echo "$passed_in_all passed, $failed_in_all failed"
[ "$failed_in_all" -eq 0 ]

#!/usr/bin/env bash
# Installs what is missing, builds, and runs the benchmark (bench/): swapmeter's
# frame time against a bare GLX loop, its start-up time and memory, and its
# pacing on the simulated display, all on a private Xvfb. Prints one table and
# writes only under the build folder (bench/run/ there).
#   ./scripts/bench.sh [--rounds N] [--warmup S] [--seconds S] [--sim-hz HZ] [--sim-seconds S] [--display :N]
#   ./scripts/bench.sh --profile    where swapmeter's time goes, with callgrind
source "$(dirname "$0")/setup.sh"
install_missing "${packages[@]}" "${test_packages[@]}"
# The simulated display comes with the tests.
configure "$build_dir" -DBUILD_TESTING=ON -DSWAPMETER_BUILD_BENCH=ON
cmake --build "$build_dir" -j "$build_jobs" --target swapmeter_bench

if [ "${1:-}" != --profile ]; then
  "$build_dir/bench/swapmeter_bench" "$@" | tee "$build_dir/bench/results.txt"
  exit "${PIPESTATUS[0]}"
fi

# Callgrind on swapmeter at the bench's screen size: instrumentation starts once
# the program is in its frame loop, one dump with the overlay hidden, one shown.
# Under callgrind a frame takes a second or more, hence the long waits.
out=$build_dir/bench/profile
rm -rf "$out"
mkdir -p "$out/cache"
start_private_xvfb 1280x1024x24
cd "$out"
DISPLAY=$xvfb_display XDG_CACHE_HOME=$out/cache valgrind --tool=callgrind --instr-atstart=no \
  --callgrind-out-file="$out/callgrind.out.%p" "$build_dir/app/swapmeter" 2>"$out/valgrind.log" &
program_pid=$!
sleep "${SWAPMETER_PROFILE_SETTLE:-25}"
callgrind_control -i on "$program_pid" >/dev/null
sleep "${SWAPMETER_PROFILE_SECONDS:-30}"
callgrind_control -d hidden "$program_pid" >/dev/null
DISPLAY=$xvfb_display xdotool key f
sleep 15 # the overlay's first frames compile its text
callgrind_control -z "$program_pid" >/dev/null
sleep "${SWAPMETER_PROFILE_SECONDS:-30}"
callgrind_control -d shown "$program_pid" >/dev/null
DISPLAY=$xvfb_display xdotool key Escape
wait "$program_pid"
# The frame loop's callees with their call counts (frames) and inclusive cost.
for dump in "$out"/callgrind.out.*.[12]; do
  echo "== $(grep -m1 '^desc: Trigger' "$dump")  ($dump)"
  callgrind_annotate --inclusive=yes --tree=calling "$dump" 2>/dev/null |
    awk '/\*  .*main\.cpp:main /,/^$/' | cut -c1-160
done
echo "callgrind files: $out (open them with callgrind_annotate or kcachegrind)"

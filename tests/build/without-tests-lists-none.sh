#!/usr/bin/env bash
# A build folder configured with the tests and then without them, as run.sh
# does after test.sh: ctest lists none there, rather than the old test
# programs (which it would run against the new program).
#   without-tests-lists-none.sh <cmake> <ctest> <generator> <source tree> <scratch folder>
# Configures only: the test files ctest reads are written at configure time.
set -euo pipefail
cmake=$1 ctest=$2 generator=$3 sources=$4 dir=$5
rm -rf "$dir"
mkdir -p "$dir"
log=$dir.log

configure() { # <BUILD_TESTING>
  if ! "$cmake" -G "$generator" -S "$sources" -B "$dir" -DBUILD_TESTING="$1" >"$log" 2>&1; then
    echo "FAIL: configuring with BUILD_TESTING=$1 failed; the end of $log:"
    tail -n 20 "$log"
    exit 1
  fi
}
listed() { "$ctest" --test-dir "$dir" -N | sed -n 's/^Total Tests: //p'; }

configure ON
with=$(listed)
if [ "${with:-0}" -eq 0 ]; then
  echo "FAIL: configured with the tests, ctest lists none"
  exit 1
fi
configure OFF
without=$(listed)
if [ "${without:-0}" -ne 0 ]; then
  echo "FAIL: configured with the tests ($with listed), then without them, ctest still lists $without"
  exit 1
fi
echo "with the tests: $with listed; configured again without them: none"

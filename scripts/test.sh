#!/usr/bin/env bash
# Sets everything up, builds, starts a private sound server and runs every test against it; then runs the
# same tests once more built with AddressSanitizer and UndefinedBehaviorSanitizer, and the fuzz targets
# for a bounded time.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/setup.sh
scripts/with-sound-server.sh ctest --test-dir build --output-on-failure -j2 --timeout 300

echo "== the tests again, built with the address and undefined-behaviour sanitizers"
BUILD_DIR=build-asan BUILD_TYPE=Debug scripts/setup.sh -DVANTORIX_SANITIZE=ON
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  scripts/with-sound-server.sh ctest --test-dir build-asan --output-on-failure -j2 --timeout 900

echo "== fuzzing"
scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

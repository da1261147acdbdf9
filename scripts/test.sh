#!/usr/bin/env bash
# Sets everything up, builds, starts a private PulseAudio server and runs every test against it, then the
# sound-server tests (label "sound") again on a private PipeWire server; then runs the tests once more built
# with AddressSanitizer and UndefinedBehaviorSanitizer (on PipeWire only those of the sound-server layer, for
# time), and the fuzz targets for a bounded time. A pass that fails does not keep the later ones from
# running; the command fails if any did.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()
pass() { # pass NAME COMMAND...
  "${@:2}" || failed+=("$1")
}

# Warnings are errors here: a change that adds one does not pass.
scripts/setup.sh -DVANTORIX_WERROR=ON || exit
pass "tests on PulseAudio" scripts/with-sound-server.sh ctest --test-dir build --output-on-failure -j2 --timeout 300

echo "== the sound-server tests again, on PipeWire"
pass "sound-server tests on PipeWire" env VANTORIX_TEST_SERVER=pipewire scripts/with-sound-server.sh \
  ctest --test-dir build -L sound --output-on-failure -j2 --timeout 300

echo "== the tests again, built with the address and undefined-behaviour sanitizers"
BUILD_DIR=build-asan BUILD_TYPE=Debug scripts/setup.sh -DVANTORIX_SANITIZE=ON || exit
sanitizers=(env ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1)
pass "sanitizer tests on PulseAudio" "${sanitizers[@]}" scripts/with-sound-server.sh \
  ctest --test-dir build-asan --output-on-failure -j2 --timeout 900
pass "sanitizer sound-server layer tests on PipeWire" "${sanitizers[@]}" VANTORIX_TEST_SERVER=pipewire \
  scripts/with-sound-server.sh ctest --test-dir build-asan -L sound-layer --output-on-failure -j2 --timeout 900

echo "== fuzzing"
pass fuzzing scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

if ((${#failed[@]})); then
  printf '== failed: %s\n' "${failed[@]}" >&2
  exit 1
fi

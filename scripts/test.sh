#!/usr/bin/env bash
# Sets everything up, checks the format of the sources, builds the program, its tests and its benchmarks
# (which it never runs), starts a private PulseAudio server and runs every test against it, then the
# sound-server tests (label "sound") again on a private PipeWire server; then runs the tests once more built
# with AddressSanitizer and UndefinedBehaviorSanitizer (on PipeWire only those of the sound-server layer, for
# time), the sound and disc tests built with ThreadSanitizer, and the fuzz targets for a bounded time. A pass
# that fails does not keep the later ones from running; the command fails if any did.
set -uo pipefail
cd "$(dirname "$0")/.."

failed=()
pass() { # pass NAME COMMAND...
  "${@:2}" || failed+=("$1")
}

# Warnings are errors here: a change that adds one does not pass.
scripts/setup.sh -DVANTORIX_WERROR=ON -DVANTORIX_BENCH=ON || exit

echo "== the format of the sources (clang-format -i FILE... mends it)"
format_check() {
  git ls-files -z 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' | xargs -0 clang-format-14 --dry-run --Werror
}
pass "format check" format_check

echo "== the benchmarks, built under the same warnings"
pass "benchmark build" cmake --build build -j"$(nproc)" --target vx_bench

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

echo "== the sound and disc tests again, built with the thread sanitizer"
# The tests whose code runs on more than one thread (the UI, the sound server's mainloop, the CD reader and
# opener, the loudness meter); only these are built. Left out for time: test_soak (long runs of playback, several times slower
# under the sanitizer) and the tests that run the whole program under Xvfb (test_xvfb_end_to_end, test_mpris,
# test_play_script), whose threads are those the tests below run in-process.
tsan_tests=(test_wave_device test_cd_device test_media_device_contract test_mixer_backends test_crash_restore
  test_log test_end_to_end test_faults test_server_restart test_session_end test_loudness)
tsan_regex="^($(IFS='|'; echo "${tsan_tests[*]}"))\$"
# Qt, libpulse and libsndfile are not built with the sanitizer: what they do inside themselves is not
# checked (their locks still order our code), else it reports their own hand-overs it cannot see as races.
# The tests start helper programs with fork and exec, which the sanitizer would refuse in a threaded process.
tsan_options="ignore_noninstrumented_modules=1 die_after_fork=0 second_deadlock_stack=1"
if cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DVANTORIX_SANITIZE=thread \
  -DVANTORIX_WERROR=ON && cmake --build build-tsan -j"$(nproc)" --target "${tsan_tests[@]}"; then
  pass "thread sanitizer tests on PulseAudio" env TSAN_OPTIONS="$tsan_options" scripts/with-sound-server.sh \
    ctest --test-dir build-tsan -R "$tsan_regex" --output-on-failure -j2 --timeout 900
else
  failed+=("thread sanitizer build")
fi

echo "== fuzzing"
pass fuzzing scripts/fuzz.sh "${FUZZ_SECONDS:-60}"

if ((${#failed[@]})); then
  printf '== failed: %s\n' "${failed[@]}" >&2
  exit 1
fi

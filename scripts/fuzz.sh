#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang in build-fuzz/ and runs each for SECONDS (default
# 60) on a copy of its seed corpus, after replaying every input that once made it fail
# (tests/fuzz/regressions/<target>/). Any crash, sanitizer report, leak or timeout fails the script; the
# input that did it is kept in build-fuzz/artifacts/. Run scripts/setup.sh first on a fresh system.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build_dir=build-fuzz
targets=(fuzz_playlist fuzz_settings fuzz_wave fuzz_cd_image fuzz_schedule)
jobs=$(nproc)

configure=(-DVANTORIX_FUZZ=ON -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1"
  -DCMAKE_CXX_COMPILER=clang++)
if [ ! -f "$build_dir/CMakeCache.txt" ] && command -v ninja >/dev/null; then
  configure+=(-G Ninja)
fi
CC=clang CXX=clang++ cmake -S . -B "$build_dir" "${configure[@]}" >/dev/null
cmake --build "$build_dir" -j"$jobs" --target "${targets[@]}"

# Leaks inside libraries the program cannot free are listed in lsan.supp; everything else fails.
export LSAN_OPTIONS="suppressions=$PWD/tests/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1"
artifacts="$build_dir/artifacts"
# In memory where possible: the targets save playlists and settings, and those saves sync to disk.
memory=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && memory=/dev/shm
work=$(mktemp -d "$memory/vantorix-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$artifacts" "$work/tmp"
export TMPDIR="$work/tmp"

# Runs one target: its regressions, then SECONDS of fuzzing; the log goes to $work/<target>.log.
run_target() {
  local target=$1
  local program="$build_dir/tests/fuzz/$target"
  local log="$work/$target.log"
  # Memory really used is limited; a single huge request is not, and fails as plain malloc fails: Qt
  # asks for what a length field in a settings value claims, and copes when it gets nothing.
  local options=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=1048576 -artifact_prefix="$artifacts/$target-")
  local asan="allocator_may_return_null=1"
  # libcdio leaves frame pointers out: the full unwinder is what lets a leak in it be recognised.
  [ "$target" = fuzz_cd_image ] && asan+=":fast_unwind_on_malloc=0"

  local regressions=(tests/fuzz/regressions/"$target"/*)
  if [ -e "${regressions[0]}" ]; then
    ASAN_OPTIONS=$asan "$program" "${options[@]}" "${regressions[@]}" </dev/null >"$log" 2>&1 || return 1
  fi
  # New inputs go to the copy: the committed corpus never changes here.
  cp -r "tests/fuzz/corpus/$target" "$work/corpus-$target"
  ASAN_OPTIONS=$asan "$program" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
    "$work/corpus-$target" </dev/null >>"$log" 2>&1
}

for target in "${targets[@]}"; do
  # One target per core at a time.
  while (($(jobs -rp | wc -l) >= jobs)); do wait -n || true; done
  (if run_target "$target"; then echo ok; else echo failed; fi >"$work/$target.status") &
done
wait

failed=0
for target in "${targets[@]}"; do
  if [ "$(cat "$work/$target.status")" = ok ]; then
    executions=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$target.log" | grep -o '[0-9]*$')
    echo "$target: ok, ${executions:-?} executions in $seconds s"
  else
    failed=1
    echo "$target: FAILED (inputs kept in $artifacts/)" >&2
    tail -n 60 "$work/$target.log" >&2
  fi
done
exit $failed

#!/usr/bin/env bash
# Builds the program and its benchmarks (Release, in build-bench/), starts a virtual display and a private
# sound server of their own, runs every benchmark beside its reference and prints one table.
# Run after the README's set-up (scripts/setup.sh). Options are passed to the bench runner:
#   bench/run.sh [--repeats N] [--only startup,play,ducking,playlist,cost]
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in Xvfb pulseaudio pactl paplay cmake; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh first" >&2; exit 1; }
done

work=$(mktemp -d /tmp/vantorix-bench.XXXXXX)
echo "Building into build-bench/ (Release)..." >&2
if ! { cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVANTORIX_BENCH=ON &&
       cmake --build build-bench -j"$(nproc)" --target vx_bench; } >"$work/build.log" 2>&1; then
  tail -40 "$work/build.log" >&2
  rm -rf "$work"
  exit 1
fi

display_pid= server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$display_pid" ] && kill "$display_pid" 2>/dev/null && wait "$display_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A display of our own, without a window manager: windows map as soon as the program shows them.
# -noreset: the benchmarks start the program again and again, often just after its last client left.
Xvfb -displayfd 3 -noreset -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
display_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(cat "$work/display")"
unset QT_QPA_PLATFORM

# The test sound server: one null sink "out" whose monitor tells what was played.
scripts/sound-server.sh "$work/sound" &
server_pid=$!
export PULSE_SERVER="unix:$work/sound/runtime/pulse/native"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl info >/dev/null || { echo "the sound server did not start" >&2; cat "$work/sound/pulse.log" >&2; exit 1; }

echo "Benchmarks on $(nproc) cores, display $DISPLAY; each figure is a median (see bench/README.md)." >&2
build-bench/bench/vx_bench "$@" "$work/run"

#!/usr/bin/env bash
# Builds the program and its benchmarks (Release, in build-bench/), starts a virtual display and a private
# sound server of their own, runs every benchmark beside its reference and prints one table; the ducking
# bench runs again on a private PipeWire server, its rows labelled by server.
# Run after the README's set-up (scripts/setup.sh). Options are passed to the bench runner:
#   bench/run.sh [--repeats N] [--only startup,play,ducking,playlist,cost,announcement,loudness]
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=../scripts/server-group.sh
. scripts/server-group.sh

for tool in Xvfb pulseaudio pipewire wireplumber pipewire-pulse dbus-daemon setsid pactl paplay cmake; do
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

display_pid= server_group= server_folder=
# A server runs in a process group of its own (a PipeWire world is several processes): all of it goes.
# One that ended by itself meanwhile (crashed) shows the end of its log.
stop_server() {
  [ -n "$server_group" ] || return 0
  if ! kill -0 "$server_group" 2>/dev/null; then
    echo "the sound server ended during the run; the end of its log:" >&2
    tail -20 "$server_folder/pulse.log" >&2
  fi
  kill -- "-$server_group" 2>/dev/null || true
  wait "$server_group" 2>/dev/null || true # its status is that of the kill
  server_group=
}
cleanup() {
  set +e
  stop_server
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

# start_server KIND FOLDER: the test sound server of that kind (pulseaudio, pipewire), one null sink "out"
# whose monitor tells what was played, answering at FOLDER/runtime/pulse/native.
start_server() {
  mkdir -p "$2"
  VANTORIX_TEST_SERVER=$1 setsid scripts/sound-server.sh "$2" &
  server_group=$! server_folder=$2
  export PULSE_SERVER="unix:$2/runtime/pulse/native"
  await_server "$server_group" || { echo "the $1 sound server did not start" >&2; tail -20 "$2"/*.log >&2; exit 1; }
}

# The options that matter for the second server's run.
only= repeats=()
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  case ${args[i]} in
  --only) only=${args[i + 1]:-} ;;
  --only=*) only=${args[i]#--only=} ;;
  --repeats) repeats=(--repeats "${args[i + 1]:-}") ;;
  --repeats=*) repeats=("${args[i]}") ;;
  esac
done
load() { echo "load average $(cut -d' ' -f1-3 /proc/loadavg)" >&2; }

status=0
start_server pulseaudio "$work/pulseaudio"
echo "Benchmarks on $(nproc) cores, display $DISPLAY; each figure is a median (see bench/README.md)." >&2
load
build-bench/bench/vx_bench "$@" "$work/run" || status=$?
stop_server

# Ducking again on PipeWire (pipewire-pulse answers with timing of its own); its rows go on with the table.
if [ -z "$only" ] || [[ ",$only," == *,ducking,* ]]; then
  start_server pipewire "$work/pipewire"
  echo "== on PipeWire" >&2
  load
  build-bench/bench/vx_bench "${repeats[@]}" --only ducking --no-header "$work/run-pipewire" || status=$?
  stop_server
fi
load
exit "$status"

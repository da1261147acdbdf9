#!/usr/bin/env bash
# Runs a test sound server in the foreground until it is killed: one null sink "out" (its monitor
# "out.monitor" records what was played). Its socket is FOLDER/runtime/pulse/native and its logs are in
# FOLDER (pulse.log), so a server started again on the same folder answers at the same address (fault
# tests kill and restart it).
# Usage: sound-server.sh FOLDER
#   VANTORIX_TEST_SERVER=pulseaudio (default): a private `pulseaudio`, with module-stream-restore (it
#     remembers per-program volumes) and module-always-sink (a dummy output when there is no card) as
#     desktops load them.
#   VANTORIX_TEST_SERVER=pipewire: a private PipeWire world: a session bus, pipewire, wireplumber and
#     pipewire-pulse. It is several processes: kill the whole process group to crash it.
#   VANTORIX_TEST_NO_SINK=1: without the null sink "out", as a machine without a sound card: both kinds
#     then show only their dummy output "auto_null".
set -euo pipefail
folder=$(cd "$1" && pwd)
kind=${VANTORIX_TEST_SERVER:-pulseaudio}
rm -rf "$folder/runtime" # sockets and locks of an earlier run that was killed
mkdir -p "$folder/runtime" "$folder/home" "$folder/state"
chmod 700 "$folder/runtime"
unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS DISPLAY WAYLAND_DISPLAY PIPEWIRE_REMOTE
export HOME="$folder/home" XDG_RUNTIME_DIR="$folder/runtime" XDG_CONFIG_HOME="$folder/home/.config" \
  XDG_STATE_HOME="$folder/state"
log="$folder/pulse.log"

case $kind in
pulseaudio)
  sink=()
  [ -n "${VANTORIX_TEST_NO_SINK:-}" ] || sink=(--load="module-null-sink sink_name=out rate=44100 norewinds=1")
  exec pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n --use-pid-file=no \
    "${sink[@]}" \
    --load="module-native-protocol-unix auth-anonymous=1" \
    --load=module-stream-restore --load=module-always-sink \
    --log-target=file:"$log"
  ;;
pipewire) ;;
*)
  echo "VANTORIX_TEST_SERVER must be pulseaudio or pipewire, not '$kind'" >&2
  exit 2
  ;;
esac

# Stopping the script (with-sound-server.sh, Ctrl-C) stops every process of the world with it.
pids=()
stop() {
  trap - EXIT TERM INT
  ((${#pids[@]})) && kill "${pids[@]}" 2>/dev/null
  wait
}
trap stop EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The world counts as ready only when pactl names "out" as the default sink. pipewire-pulse answers
# `pactl info` before WirePlumber has published its default-device metadata, and refuses load-module and
# set-default-sink ("Not supported") until then, so each step is retried; the whole start has 20 s (the
# callers wait 30 s), and a world that did not come up says which step did not.
start_ms=$((${EPOCHREALTIME/./} / 1000))
waitFor() { # waitFor WHAT COMMAND...: retried every 0.1 s until it succeeds or the start's 20 s are over
  until "${@:2}" >/dev/null 2>&1; do
    if (($((${EPOCHREALTIME/./} / 1000)) - start_ms > 20000)); then
      echo "the test sound server (pipewire): $1 did not come up within 20 s (logs in $folder)" >&2
      exit 1
    fi
    sleep 0.1
  done
}
sinkLoaded() { pactl list short modules | grep -q "module-null-sink.*sink_name=out"; }
loadSink() { # once: a load that pactl reported as refused or timed out may still have been carried out
  sinkLoaded && return 0
  pactl load-module module-null-sink sink_name=out rate=44100 || true
  sinkLoaded
}
defaultSinkIsOut() { pactl set-default-sink out && pactl info | grep -q "^Default Sink: out$"; }

# The graph runs at the null sink's 44100 Hz, as the PulseAudio kind does, so nothing is resampled.
mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
echo 'context.properties = { default.clock.rate = 44100 }' >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/rate.conf"

export DBUS_SESSION_BUS_ADDRESS="unix:path=$XDG_RUNTIME_DIR/bus"
# --print-address writes the address once the bus accepts connections (the socket file comes a little earlier).
dbus-daemon --session --address="$DBUS_SESSION_BUS_ADDRESS" --nofork --nopidfile --print-address=1 \
  >"$XDG_RUNTIME_DIR/bus.address" 2>"$folder/dbus.log" &
pids+=($!)
waitFor "the session bus" test -s "$XDG_RUNTIME_DIR/bus.address"
pipewire >"$folder/pipewire.log" 2>&1 &
pids+=($!)
waitFor pipewire test -S "$XDG_RUNTIME_DIR/pipewire-0"
wireplumber >"$folder/wireplumber.log" 2>&1 &
pids+=($!)
pipewire-pulse >"$log" 2>&1 &
pids+=($!)
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
waitFor pipewire-pulse pactl info
if [ -z "${VANTORIX_TEST_NO_SINK:-}" ]; then
  waitFor 'the null sink "out"' loadSink
  waitFor 'the default sink "out"' defaultSinkIsOut
fi
# A crashed part ends the world: the test sees a server gone, not half of one.
wait -n
exit 1

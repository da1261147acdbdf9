#!/usr/bin/env bash
# Runs the test sound server in the foreground: a private `pulseaudio` with one null sink "out" (its monitor
# "out.monitor" records what was played). Its socket is FOLDER/runtime/pulse/native and its log FOLDER/pulse.log,
# so a server started again on the same folder answers at the same address (fault tests kill and restart it).
# Usage: sound-server.sh FOLDER
set -euo pipefail
folder=$1
mkdir -p "$folder/runtime" "$folder/home"
chmod 700 "$folder/runtime"
unset PULSE_SERVER
export HOME="$folder/home" XDG_RUNTIME_DIR="$folder/runtime" XDG_CONFIG_HOME="$folder/home/.config"
exec pulseaudio --daemonize=no --exit-idle-time=-1 --disallow-exit -n --use-pid-file=no \
  --load="module-null-sink sink_name=out rate=44100 norewinds=1" \
  --load="module-native-protocol-unix auth-anonymous=1" \
  --log-target=file:"$folder/pulse.log"

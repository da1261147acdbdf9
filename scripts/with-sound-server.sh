#!/usr/bin/env bash
# Runs a command with a private PulseAudio server: one null sink "out" (its monitor "out.monitor" records
# what was played), reachable through $PULSE_SERVER. The server's folders are temporary and removed after.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/vantorix-pulse.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

export VANTORIX_TEST_PULSE_RUNTIME="$work/runtime"
"$here/sound-server.sh" "$work" &
server_pid=$!

export PULSE_SERVER="unix:$work/runtime/pulse/native"
for _ in $(seq 100); do
  pactl info >/dev/null 2>&1 && break
  sleep 0.1
done
pactl info >/dev/null || { echo "the test sound server did not start" >&2; cat "$work/pulse.log" >&2; exit 1; }

export VANTORIX_TEST_PULSE_LOG="$work/pulse.log"
# Fault tests start servers of their own with this command (sound-server.sh FOLDER) and kill and restart
# those, so tests running in parallel against the shared server are not disturbed.
export VANTORIX_TEST_SOUND_SERVER="$here/sound-server.sh"
set +e
"$@"
status=$?
set -e
exit $status

#!/usr/bin/env bash
# Runs a command with a private sound server: one null sink "out" (its monitor "out.monitor" records what
# was played), reachable through $PULSE_SERVER. VANTORIX_TEST_SERVER chooses the kind: pulseaudio (the
# default) or pipewire (see sound-server.sh). The server's folders are temporary and removed after, and
# none of its processes outlives the command.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=server-group.sh
. "$here/server-group.sh"
work=$(mktemp -d /tmp/vantorix-pulse.XXXXXX)
server_pid=
cleanup() {
  set +e
  [ -z "$server_pid" ] || stop_group "$server_pid"
  rm -rf "$work"
}
trap cleanup EXIT

export VANTORIX_TEST_PULSE_RUNTIME="$work/runtime"
setsid "$here/sound-server.sh" "$work" &
server_pid=$!

export PULSE_SERVER="unix:$work/runtime/pulse/native"
await_server "$server_pid" || {
  echo "the test sound server (${VANTORIX_TEST_SERVER:-pulseaudio}) did not start; its logs:" >&2
  tail -n 50 "$work"/*.log >&2
  exit 1
}

export VANTORIX_TEST_PULSE_LOG="$work/pulse.log"
# Fault tests start servers of their own with this command (sound-server.sh FOLDER) and kill and restart
# those, so tests running in parallel against the shared server are not disturbed.
export VANTORIX_TEST_SOUND_SERVER="$here/sound-server.sh"
set +e
"$@"
status=$?
set -e
exit $status

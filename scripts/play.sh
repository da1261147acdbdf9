#!/usr/bin/env bash
# Starts the program (PROGRAM, default build/vantorix) as scripts/run.sh does once it has built it.
# On a desktop it just runs it. Without a display it runs it on a virtual X server (xvfb-run), with AutoPlay
# on, as nobody can press Start there, and its settings in a temporary folder; and when no sound server
# answers either, on a private one with a silent output (scripts/sound-server.sh), so the demo messages
# really play and duck. What it started is removed when the program ends.
# Usage: play.sh [PROGRAM]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=server-group.sh
. "$here/server-group.sh"
program=${1:-$here/../build/vantorix}
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program"
fi

work=$(mktemp -d /tmp/vantorix-play.XXXXXX)
server_pid=
cleanup() {
  set +e
  [ -z "$server_pid" ] || stop_group "$server_pid"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

echo "No display found: starting under a virtual X server (xvfb-run), with AutoPlay on." >&2
mkdir -p "$work/config/Vantorix"
printf '[Settings]\nAutoPlay=True\n' >"$work/config/Vantorix/Vantorix.conf"
export XDG_CONFIG_HOME="$work/config"

# Asked without letting libpulse start a server of its own, which would outlive the program.
printf 'autospawn = no\n' >"$work/client.conf"
if ! PULSE_CLIENTCONFIG="$work/client.conf" pactl info >/dev/null 2>&1; then
  mkdir "$work/sound"
  setsid "$here/sound-server.sh" "$work/sound" >/dev/null 2>&1 &
  server_pid=$!
  export PULSE_SERVER="unix:$work/sound/runtime/pulse/native"
  if ! await_server "$server_pid"; then
    echo "No sound server answered, and a private one did not start; its logs:" >&2
    tail -n 20 "$work"/sound/*.log >&2
    exit 1
  fi
  echo "No sound server answered: playing on a private one with a silent output (PULSE_SERVER=$PULSE_SERVER)." >&2
fi

# Not exec: the display and the server go once the program has ended.
xvfb-run -a "$program"

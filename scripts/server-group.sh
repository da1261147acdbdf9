# Sourced by the scripts that start a sound server (sound-server.sh) in a process group of its own.

# await_server PID: waits up to 30 s until the server at $PULSE_SERVER names "out" as its default sink,
# which is when sound-server.sh's world is ready (it gives itself 20 s). Fails at once when the script
# PID ended: it has said which step did not come up.
await_server() {
  local script=$1
  for _ in $(seq 300); do
    pactl info 2>/dev/null | grep -q "^Default Sink: out$" && return 0
    kill -0 "$script" 2>/dev/null || return 1
    sleep 0.1
  done
  pactl info 2>/dev/null | grep -q "^Default Sink: out$"
}

# stop_group PID: asks every process of the group PID to end, waits up to 5 s, then kills what is left
# (a PipeWire server is several processes, and each must go).
stop_group() {
  local group=$1
  kill -TERM -- -"$group" 2>/dev/null
  wait "$group" 2>/dev/null
  for _ in $(seq 50); do
    kill -0 -- -"$group" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL -- -"$group" 2>/dev/null
  return 0
}

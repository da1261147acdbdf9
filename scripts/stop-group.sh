# Sourced by the scripts that start a sound server (sound-server.sh) in a process group of its own.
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

#!/usr/bin/env bash
# A head office and one shop as two Syncthing instances on this machine, to try out (and test) a chain of
# shops without a network: no discovery, no relays, no NAT, no usage reports, no upgrades, no browser; the two
# reach each other at tcp://127.0.0.1:PORT only.
#
#   scripts/syncthing-pair.sh start DIR SHOP_PROGRAM_FOLDER SHOP_ASRUN_FOLDER
#   scripts/syncthing-pair.sh stop DIR
#
# start makes DIR/head-office and DIR/shop (each instance's --home, database and log), starts both, and
# returns once they are connected (or fails, saying why, within PAIR_TIMEOUT seconds, 60 by default, and
# leaves nothing running). The folders:
#   DIR/head-office/program        head office's send-only folder for the shop: messages, playlists,
#                                  Schedule.ini; received (receive-only) into SHOP_PROGRAM_FOLDER, whose
#                                  .stignore keeps the program's own files out of Syncthing's hands
#   SHOP_ASRUN_FOLDER              the shop's as-run log ($XDG_STATE_HOME/Vantorix/as-run), sent (send-only)
#                                  to DIR/head-office/as-run/SHOP_NAME (receive-only, deletions ignored: the
#                                  shop removes days older than 400, head office keeps them)
# DIR/pair.env (shell syntax) then holds the ports, API keys, device IDs, process IDs and paths; start
# prints head office's two folders. stop ends both instances (and only them) and keeps DIR.
#
# Environment: SHOP_NAME (default "shop"), HEAD_OFFICE_GUI_PORT, HEAD_OFFICE_SYNC_PORT, SHOP_GUI_PORT,
# SHOP_SYNC_PORT (default: free ports picked at random), PAIR_TIMEOUT. Needs syncthing (Debian's 1.19) and
# curl.
set -euo pipefail

die() {
  echo "syncthing-pair: $*" >&2
  exit 1
}

usage() {
  echo "usage: $0 start DIR SHOP_PROGRAM_FOLDER SHOP_ASRUN_FOLDER | $0 stop DIR" >&2
  exit 2
}

# The TCP ports something listens on now, in decimal, one a line.
listening_ports() {
  cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk 'NR > 1 && $4 == "0A" { split($2, a, ":"); print a[2] }' |
    while read -r hex; do echo $((16#$hex)); done
}

# A port nothing listens on and not among the ones already chosen ($chosen).
chosen=" "
free_port() {
  local taken port
  taken=" $(listening_ports | tr '\n' ' ') "
  for _ in $(seq 200); do
    port=$((20000 + RANDOM % 40000))
    case "$taken$chosen" in *" $port "*) continue ;; esac
    chosen="$chosen$port "
    echo "$port"
    return 0
  done
  die "no free TCP port found"
}

# api NAME METHOD PATH [JSON]: one REST call to instance NAME (head_office or shop); its answer on stdout.
api() {
  local name=$1 method=$2 path=$3 body=${4:-}
  local port_var=${name}_gui_port key_var=${name}_key
  local args=(-sS --fail --max-time 5 -X "$method" -H "X-API-Key: ${!key_var}")
  [ -z "$body" ] || args+=(-H "Content-Type: application/json" --data "$body")
  curl "${args[@]}" "http://127.0.0.1:${!port_var}$path"
}

# Sets one option in a config.xml written by `syncthing generate`, and checks that it took.
set_option() {
  local file=$1 tag=$2 value=$3
  sed -i "s|<$tag>[^<]*</$tag>|<$tag>$value</$tag>|" "$file"
  grep -q "<$tag>$value</$tag>" "$file" || die "$file has no <$tag> to set"
}

# prepare NAME HOME GUI_PORT SYNC_PORT: a fresh key and config for one instance, offline.
prepare() {
  local name=$1 home=$2 gui_port=$3 sync_port=$4 config=$2/config.xml
  mkdir -p "$home"
  syncthing generate --home="$home" --no-default-folder >"$home/generate.log" 2>&1 ||
    die "syncthing generate failed: $(tail -n 3 "$home/generate.log")"
  # Its own device is the one entry with a name.
  sed -i "s|\(<device id=\"[^\"]*\" name=\"\)[^\"]*\"|\1$name\"|" "$config"
  set_option "$config" listenAddress "tcp://127.0.0.1:$sync_port"
  set_option "$config" globalAnnounceEnabled false
  set_option "$config" localAnnounceEnabled false
  set_option "$config" relaysEnabled false
  set_option "$config" natEnabled false
  set_option "$config" urAccepted -1
  set_option "$config" startBrowser false
  set_option "$config" autoUpgradeIntervalH 0
  set_option "$config" crashReportingEnabled false
  set_option "$config" reconnectionIntervalS 2
  sed -i "s|<address>127.0.0.1:[0-9]*</address>|<address>127.0.0.1:$gui_port</address>|" "$config"
}

# serve HOME GUI_PORT: starts one instance in a process group of its own (Syncthing runs as a monitor
# process and the instance it starts); prints the group's ID.
serve() {
  local home=$1 gui_port=$2
  STNORESTART=1 STNOUPGRADE=1 setsid syncthing serve --home="$home" --no-browser --no-restart --no-upgrade \
    --gui-address="127.0.0.1:$gui_port" </dev/null >>"$home/syncthing.log" 2>&1 &
  echo $!
}

# stop_pid PID: asks the process group PID to end, waits up to 10 s, then kills what is left.
stop_pid() {
  local pid=$1
  [ -n "$pid" ] || return 0
  kill -TERM -- -"$pid" 2>/dev/null || kill -TERM "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  kill -KILL -- -"$pid" 2>/dev/null || kill -KILL "$pid" 2>/dev/null || true
}

# Fails at once when an instance has ended, saying what its log says.
instances_run() {
  local name pid_var home_var
  for name in head_office shop; do
    pid_var=${name}_pid home_var=${name}_home
    kill -0 "${!pid_var}" 2>/dev/null ||
      die "the ${name/_/ } instance ended; its log: $(tail -n 5 "${!home_var}/syncthing.log")"
  done
}

# await MESSAGE CMD...: waits, up to the time left, until CMD succeeds; fails with MESSAGE.
deadline=0
await() {
  local message=$1
  shift
  until "$@" >/dev/null 2>&1; do
    instances_run
    [ "$SECONDS" -lt "$deadline" ] || die "$message (after ${PAIR_TIMEOUT:-60} s)"
    sleep 0.2
  done
}

answers() {
  api "$1" GET /rest/system/status
}

connected() {
  local id_var=${2}_id
  api "$1" GET /rest/system/connections | tr -d ' \n' | grep -q "\"${!id_var}\":{[^}]*\"connected\":true"
}

# folder JSON: the settings both sides share; a change crosses within about a second of the last write to
# a file. The periodic rescan is only a fallback for changes inotify missed: a rescan takes a file as it is
# at that moment, also one still being written, which the watcher would have waited for.
folder_json() {
  local id=$1 label=$2 path=$3 type=$4 rescan=$5 extra=$6
  printf '{"id":"%s","label":"%s","path":"%s","type":"%s","devices":[{"deviceID":"%s"},{"deviceID":"%s"}],' \
    "$id" "$label" "$path" "$type" "$head_office_id" "$shop_id"
  printf '"fsWatcherEnabled":true,"fsWatcherDelayS":1,"rescanIntervalS":%s%s}' "$rescan" "$extra"
}

start() {
  [ $# -eq 3 ] || usage
  command -v syncthing >/dev/null || die "syncthing is not installed (apt-get install syncthing)"
  command -v curl >/dev/null || die "curl is not installed (apt-get install curl)"
  dir=$(realpath -m "$1")
  shop_program=$(realpath -m "$2")
  shop_asrun=$(realpath -m "$3")
  shop_name=${SHOP_NAME:-shop}
  [ ! -e "$dir/pair.env" ] || die "$dir/pair.env exists: stop that pair first"
  deadline=$((SECONDS + ${PAIR_TIMEOUT:-60}))

  head_office_home=$dir/head-office/syncthing
  shop_home=$dir/shop/syncthing
  head_office_program=$dir/head-office/program
  head_office_asrun=$dir/head-office/as-run/$shop_name
  head_office_gui_port=${HEAD_OFFICE_GUI_PORT:-$(free_port)}
  head_office_sync_port=${HEAD_OFFICE_SYNC_PORT:-$(free_port)}
  shop_gui_port=${SHOP_GUI_PORT:-$(free_port)}
  shop_sync_port=${SHOP_SYNC_PORT:-$(free_port)}
  head_office_pid=
  shop_pid=
  # Anything that fails from here on leaves nothing running.
  trap 'stop_pid "$head_office_pid"; stop_pid "$shop_pid"; rm -f "$dir/pair.env"' ERR EXIT

  prepare head-office "$head_office_home" "$head_office_gui_port" "$head_office_sync_port"
  prepare "$shop_name" "$shop_home" "$shop_gui_port" "$shop_sync_port"
  # Read through ${!name} (api, write_env).
  # shellcheck disable=SC2034
  head_office_key=$(sed -n 's|.*<apikey>\([^<]*\)</apikey>.*|\1|p' "$head_office_home/config.xml")
  # shellcheck disable=SC2034
  shop_key=$(sed -n 's|.*<apikey>\([^<]*\)</apikey>.*|\1|p' "$shop_home/config.xml")
  head_office_id=$(syncthing serve --home="$head_office_home" --device-id)
  shop_id=$(syncthing serve --home="$shop_home" --device-id)

  # The folders and their markers; the shop's program files stay its own.
  mkdir -p "$head_office_program/.stfolder" "$head_office_asrun/.stfolder" "$shop_program/.stfolder" \
    "$shop_asrun/.stfolder"
  cat >"$shop_program/.stignore" <<'EOF'
// The program's own files, which head office does not send, and the playlists it keeps beside the
// current one when both the operator and head office changed it.
vantorix
vantorix-headless
vantorix.HLP
share
*.incoming-*
EOF

  head_office_pid=$(serve "$head_office_home" "$head_office_gui_port")
  shop_pid=$(serve "$shop_home" "$shop_gui_port")
  write_env
  await "head office's Syncthing does not answer at 127.0.0.1:$head_office_gui_port" answers head_office
  await "the shop's Syncthing does not answer at 127.0.0.1:$shop_gui_port" answers shop

  api head_office POST /rest/config/devices \
    "{\"deviceID\":\"$shop_id\",\"name\":\"$shop_name\",\"addresses\":[\"tcp://127.0.0.1:$shop_sync_port\"]}" >/dev/null
  api shop POST /rest/config/devices \
    "{\"deviceID\":\"$head_office_id\",\"name\":\"head-office\",\"addresses\":[\"tcp://127.0.0.1:$head_office_sync_port\"]}" >/dev/null
  # Messages: head office's version of a file wins (no conflict copies at the shop).
  api head_office POST /rest/config/folders \
    "$(folder_json "vx-program-$shop_name" "Vantorix program folder" "$head_office_program" sendonly 3600 '')" >/dev/null
  api shop POST /rest/config/folders \
    "$(folder_json "vx-program-$shop_name" "Vantorix program folder" "$shop_program" receiveonly 3600 ',"maxConflicts":0')" >/dev/null
  api shop POST /rest/config/folders \
    "$(folder_json "vx-as-run-$shop_name" "Vantorix as-run log" "$shop_asrun" sendonly 60 '')" >/dev/null
  api head_office POST /rest/config/folders \
    "$(folder_json "vx-as-run-$shop_name" "Vantorix as-run log of $shop_name" "$head_office_asrun" receiveonly 3600 \
      ',"ignoreDelete":true')" >/dev/null

  await "head office and the shop did not connect" connected head_office shop
  await "the shop and head office did not connect" connected shop head_office
  trap - ERR EXIT
  echo "head office: messages, playlists and Schedule.ini for $shop_name go into $head_office_program"
  echo "head office: $shop_name's as-run log arrives in $head_office_asrun"
}

# Readable by this user alone: it holds the two instances' API keys.
write_env() {
  (umask 077 && touch "$dir/pair.env")
  {
    for var in shop_name head_office_home head_office_gui_port head_office_sync_port head_office_key head_office_id \
      head_office_pid head_office_program head_office_asrun shop_home shop_gui_port shop_sync_port shop_key shop_id \
      shop_pid shop_program shop_asrun; do
      printf '%s=%q\n' "${var^^}" "${!var}"
    done
  } >"$dir/pair.env"
}

stop() {
  [ $# -eq 1 ] || usage
  local env=$1/pair.env
  [ -f "$env" ] || die "$env not found: no pair started there"
  # shellcheck disable=SC1090
  . "$env"
  # shellcheck disable=SC2153
  stop_pid "$HEAD_OFFICE_PID"
  # shellcheck disable=SC2153
  stop_pid "$SHOP_PID"
  rm -f "$env"
}

case "${1:-}" in
  start) shift && start "$@" ;;
  stop) shift && stop "$@" ;;
  *) usage ;;
esac

#!/usr/bin/env bash
# Installs the Debian packages the program and its tests need, then configures and builds into build/
# (BUILD_DIR), everything or only the targets named in BUILD_TARGETS (separated by spaces).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  cmake g++ pkg-config clang libclang-rt-14-dev clang-format-14
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libpulse-dev libsndfile1-dev libebur128-dev libcdio-dev libcdio-paranoia-dev libasound2-dev
  pulseaudio pulseaudio-utils libasound2-plugins
  pipewire pipewire-pulse wireplumber dbus
  xvfb xauth xdotool libxcb1-dev
  desktop-file-utils
  tzdata
  syncthing curl
  fonts-liberation2
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "$@"
read -ra targets <<<"${BUILD_TARGETS:-}"
cmake --build "$build_dir" -j"$(nproc)" ${targets[@]+--target "${targets[@]}"}

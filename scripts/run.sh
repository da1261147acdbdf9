#!/usr/bin/env bash
# Sets everything up, builds, and starts the program from build/, whose demo messages and Default.ply
# make it a working program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under a virtual X server (xvfb-run)." >&2
  exec xvfb-run -a build/vantorix
fi
exec build/vantorix

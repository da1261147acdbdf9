#!/usr/bin/env bash
# Sets everything up, builds, and starts the program from build/, whose demo messages and Default.ply
# make it a working program folder. Without a display it plays the demo on a virtual one, and on a private
# sound server when none answers (scripts/play.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
exec scripts/play.sh build/vantorix

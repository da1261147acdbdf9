#!/usr/bin/env bash
# Sets everything up, builds the program (only the program, not its tests: the first sound comes minutes
# sooner) and starts it from build/, whose demo messages, Default.ply and help file make it a working program
# folder. Without a display it plays the demo on a virtual one, and on a private sound server when none
# answers (scripts/play.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_TARGETS=vantorix scripts/setup.sh
exec scripts/play.sh build/vantorix

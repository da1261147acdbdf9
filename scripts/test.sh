#!/usr/bin/env bash
# Sets everything up, builds, starts a private sound server and runs every test against it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/with-sound-server.sh ctest --test-dir build --output-on-failure -j2 --timeout 300

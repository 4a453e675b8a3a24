#!/usr/bin/env bash
# Installs what is missing, builds Velmora and starts it; arguments go to kivo_ui.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh kivo_ui
exec build/bundle/kivo_ui "$@"

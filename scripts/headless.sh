#!/usr/bin/env bash
# Runs a command headless: Xvfb, a private D-Bus session, an unlocked keyring.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
  dbus-run-session -- bash "$here/headless-env.sh" "$@"
